#pragma once

#include <QString>

class QIODevice;

/// In words for the user, what the file at the device's position is, where its first bytes show a kind of
/// picture or document that the toolkit's readers here do not decode, or a layout of theirs that they refuse:
/// a camera's raw file, a HEIC, AVIF, JPEG 2000 or JPEG XL picture, a PSD, a PDF, an SVG or a PostScript
/// document, a TGA without the signature at its end or of a layout that is not read, a BMP of a header or a
/// coding that is not read, a JPEG of a precision or a coding that is not read, or text. Only for a file
/// that the toolkit has refused: a TGA's or a BMP's layout is named because it was not read. Empty where the
/// bytes show nothing of the kind, and for a kind that a reader here decodes. Leaves the device where it was.
QString unreadKind(QIODevice& device);
