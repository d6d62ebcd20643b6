#pragma once

class QFont;

/// Opens now the faces that the window's text is drawn in, `font` upright and slanted, plain and bold, and
/// holds them for as long as the application runs, at every size. The toolkit opens the file of a face the
/// first time that it draws in it, and where the run may open no more files by then, it draws each letter
/// as an empty box: so it would in the box that tells the user so. False where one of them could not be
/// opened now.
bool holdFacesOf(const QFont& font);
