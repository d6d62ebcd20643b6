#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <algorithm>
#include <optional>

/// The strings of an XPM, one after another, as the toolkit's reader takes them: the text between each pair
/// of double quotes, read a block at a time.
class XpmStrings {
public:
    explicit XpmStrings(QIODevice& device) : device_(device) {}

    /// The next string, of which no more than its first `most` bytes are kept; nothing where the file ends
    /// before the string does.
    std::optional<QByteArray> next(qsizetype most)
    {
        QByteArray text;
        bool inside = false;
        for (;;) {
            if (at_ == block_.size()) {
                block_ = device_.read(blockBytes);
                at_ = 0;
                if (block_.isEmpty())
                    return std::nullopt;
            }
            const qsizetype quote = block_.indexOf('"', at_);
            const qsizetype end = quote < 0 ? block_.size() : quote;
            if (inside && text.size() < most)
                text += QByteArrayView(block_).sliced(at_, std::min(end - at_, most - text.size()));
            at_ = quote < 0 ? block_.size() : quote + 1;
            if (quote < 0)
                continue;
            if (inside)
                return text;
            inside = true;
        }
    }

private:
    static constexpr qint64 blockBytes = 64 * 1024;
    QIODevice& device_;
    QByteArray block_;
    qsizetype at_ = 0;
};
