// File names of any bytes but '/' and NUL, as the toolkit reads them, found again on the system: each name in
// the input is made as a file or a folder in a fresh folder, and then looked for by its reading, alone and in
// paths through it.

#include "support/Input.h"
#include "support/Require.h"
#include "support/SafeRead.h"
#include "support/SafeWrite.h"
#include "support/SystemNames.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype mostNames = 12;
constexpr qsizetype longestName = 255;
constexpr char inside[] = "inside";

/// A folder of this process's own, which holds only the fresh folder of each input.
const QByteArray& outerFolder()
{
    static const QByteArray folder = [] {
        QByteArray pattern =
            (std::filesystem::temp_directory_path() / "orvale-names-XXXXXX").string().c_str();
        fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a folder of our own can be made");
        return pattern;
    }();
    return folder;
}

std::set<QByteArray> entriesOf(const QByteArray& folder)
{
    std::set<QByteArray> names;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(listing);
    }
    return names;
}

/// The names of the input, as the system takes them: without '/', of a length that a folder takes, and none
/// of "." and "..", which name folders that are there already.
std::vector<QByteArray> namesOf(const QByteArray& input)
{
    std::vector<QByteArray> names;
    QByteArray name;
    const auto take = [&] {
        if (!name.isEmpty() && name != "." && name != ".." && qsizetype(names.size()) < mostNames)
            names.push_back(name.left(longestName));
        name.clear();
    };
    for (const char c : input) {
        if (c == '\0' || c == '\n')
            take();
        else if (c != '/')
            name += c;
    }
    take();
    return names;
}

QByteArray contentsOf(QFile& file)
{
    QByteArray contents;
    char buffer[512];
    for (qint64 read; (read = file.read(buffer, sizeof buffer)) > 0;)
        contents.append(buffer, read);
    return contents;
}

/// Looks for `asked`, a path in the system's bytes through `firstName` in the fresh folder, by its reading.
/// `readAlike` counts, for each reading of a name in that folder, the names there that read so; `wasMade`
/// tells whether `firstName` is one of them.
void lookFor(const QByteArray& asked, const std::map<QString, int>& readAlike, const QByteArray& firstName,
             bool wasMade = true)
{
    const QString read = QFile::decodeName(asked);
    const SystemName found = findSystemName(read);
    const QString readName = nameAsRead(firstName);
    const int alike = readAlike.contains(readName) ? readAlike.at(readName) : 0;
    // The first part after the folder is one of the names that were made; the folder's own name is text.
    if (readName.contains(QChar::ReplacementCharacter)) {
        fuzz::require(found.isAmbiguous == (alike > 1),
                      "a name is ambiguous where, and only where, two names read as it does");
    } else {
        fuzz::require(!found.isAmbiguous, "a name that is text is never ambiguous");
    }
    fuzz::require(QFile::decodeName(found.bytes) == read, "what is found reads as what was asked");
    struct stat asIs {};
    if (!found.isAmbiguous && alike == 1 && wasMade && ::stat(asked.constData(), &asIs) == 0)
        fuzz::require(found.bytes == asked, "the one name that reads as asked is found");

    CheckedFile file(read);
    const QString refusal = openRegularFile(file);
    struct stat status {};
    const bool isFile =
        !found.isAmbiguous && ::stat(found.bytes.constData(), &status) == 0 && S_ISREG(status.st_mode);
    fuzz::require(refusal.isEmpty() == isFile, "a file opens, and nothing else does");
    if (found.isAmbiguous)
        fuzz::require(refusal == ambiguousNameReason(), "an ambiguous name is refused as such");
    if (refusal.isEmpty()) {
        // Each file holds the name that it was made under.
        const QByteArray held = contentsOf(file);
        fuzz::require(QFile::decodeName(held) == QFile::decodeName(asked.mid(asked.lastIndexOf('/') + 1)) ||
                          held == inside,
                      "the file that opens is named as asked");
        file.close();
    }
    // Asked whether it could be written, nothing is made and nothing is replaced.
    whyFileCannotBeWritten(read);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray outer = outerFolder();
    const QByteArray folder = outer + "/work";
    fuzz::require(::mkdir(folder.constData(), S_IRWXU) == 0, "the fresh folder can be made");

    // Every other name is a folder, and holds a file.
    std::vector<QByteArray> made;
    std::map<QString, int> readAlike;
    std::vector<std::pair<QByteArray, QByteArray>> contents;
    for (const QByteArray& name : namesOf(fuzz::bytesOf(data, size))) {
        const QByteArray path = folder + '/' + name;
        const bool asFolder = made.size() % 2 == 1;
        if (asFolder ? ::mkdir(path.constData(), S_IRWXU) != 0 : false)
            continue;
        if (!asFolder) {
            const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0)
                continue;
            fuzz::require(::write(descriptor, name.constData(), size_t(name.size())) == name.size(),
                          "a file takes its name");
            ::close(descriptor);
        } else {
            const QByteArray in = path + '/' + inside;
            const int descriptor = ::open(in.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            fuzz::require(descriptor >= 0 &&
                              ::write(descriptor, inside, sizeof inside - 1) == sizeof inside - 1,
                          "a file can be made in a folder");
            ::close(descriptor);
        }
        made.push_back(name);
        ++readAlike[nameAsRead(name)];
    }
    const std::set<QByteArray> before = entriesOf(folder);

    const QByteArray missing = "missing\xe9";
    for (const QByteArray& name : made) {
        lookFor(folder + '/' + name, readAlike, name);
        lookFor(folder + '/' + name + '/' + inside, readAlike, name);
        lookFor(folder + '/' + name + "/../" + name, readAlike, name);
        lookFor(folder + '/' + name + '/' + missing, readAlike, name);
        for (const QByteArray& other : made)
            lookFor(folder + '/' + name + '/' + other, readAlike, name);
    }
    lookFor(folder + '/' + missing, readAlike, missing, false);

    fuzz::require(entriesOf(folder) == before, "nothing is made or taken away in the folder");
    fuzz::require(entriesOf(outer) == std::set<QByteArray>{"work"}, "nothing is made beside the folder");
    std::error_code error;
    std::filesystem::remove_all(folder.constData(), error);
    fuzz::require(!error, "the folder can be taken away");
    return 0;
}
