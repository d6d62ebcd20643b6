#pragma once

#include "support/LaunchMode.h"

#include <QStringList>

class QProcessEnvironment;

/// What the words after the program's name ask for.
struct CommandLine {
    LaunchMode mode = LaunchMode::StandAlone;
    bool aboutOnly = false;
    /// The picture or project to open, the control file, or the external editor's file. May be empty. In a
    /// stand-alone launch it is the first word, until the toolkit has taken its options; or the word after
    /// "--", which is ours whatever it looks like: a picture may be called "-reverse" or "--".
    QString file;
    /// The seven values after "--gp".
    QStringList sharedBufferValues;
    /// Where the words start that the toolkit may take as its options, as an index into `argv`: after the
    /// launch word and its values, which are ours alone whatever they look like. A host launch leaves the
    /// toolkit none.
    int firstToolkitWord = 1;
    /// Where they end, as an index into `argv`: at "--", or after the last word.
    int endOfToolkitWords = 0;
    /// Those words.
    QStringList toolkitWords;
    /// The file was named after "--", and is not the first word that the toolkit leaves.
    bool fileFollowsEndOfOptions = false;

    /// Call it before the toolkit sees the words. Throws `HostError` with the usage when a host launch word
    /// has the wrong number of values after it.
    static CommandLine decode(int argc, const char* const* argv);

    /// Once the toolkit has taken its options from `toolkitWords`, the first word it left, without the
    /// program's name, is the file of a stand-alone launch, unless "--" named one.
    void takeFileFrom(const QStringList& leftByToolkit);

    /// Why the toolkit would find no display to open windows on, or an empty text when it may find one.
    /// The toolkit ends the process without a word of ours when it finds none.
    QString whyNoDisplay(const QProcessEnvironment& environment) const;
};
