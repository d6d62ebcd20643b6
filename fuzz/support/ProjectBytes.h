/*
 * Converts both ways between a project's bytes and its document, all in memory. Reading gives no
 * document when the header is absent or unsupported, while a failed write ends the run.
 */
#pragma once

#include "files/ProjectFile.h"
#include "support/Input.h"
#include "support/Require.h"

#include <QSize>

namespace fuzz {

constexpr QSize seedPictureSize(32, 24);

inline std::optional<QVariant> documentOf(const QByteArray& project)
{
    InputFile file(project);
    const std::optional<ProjectFile::Header> header = ProjectFile::readHeader(file);
    return header && header->isSupported() ? ProjectFile::readDocument(file) : std::nullopt;
}

inline QByteArray projectOf(const QVariant& document)
{
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    require(ProjectFile::write(file, 0, document), "a document can be written");
    return file.data();
}

} // namespace fuzz
