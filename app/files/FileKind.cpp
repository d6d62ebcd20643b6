#include "files/FileKind.h"

#include "files/ProjectFile.h"
#include "image/ImageLimits.h"
#include "support/FileTypes.h"

#include <QFileInfo>

bool isNamedAsProject(const QString& path)
{
    return QFileInfo(path).suffix().compare(projectFileType().extension, Qt::CaseInsensitive) == 0;
}

bool holdsProject(QIODevice& file, bool projectExpected)
{
    if (ProjectFile::beginsAsProject(file))
        return true;
    if (!projectExpected)
        return false;
    // The toolkit guesses from the first bytes. The device goes back where it was, whatever a plug-in read.
    const qint64 start = file.pos();
    const bool picture = !formatByContents(file).isEmpty();
    file.seek(start);
    return !picture;
}
