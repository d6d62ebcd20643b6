#pragma once

#include <QByteArray>
#include <QIODevice>

#include <optional>
#include <string_view>
#include <unordered_map>

/// New characters for the pixels of an XPM whose colours the toolkit cannot tell apart. It looks a colour
/// up by no more than the last four characters of its pixels, so that two colours of five or more
/// characters a pixel that end alike are read as one, the later of them. Each colour that the file gives is
/// named here by as few characters as tell them all apart, four at most, and a pixel of characters that no
/// colour is given for by the colour that the toolkit would take for it.
class XpmRecoding {
public:
    /// Of the XPM at the device's position, as the toolkit reads its strings and its header; nothing where
    /// the toolkit tells its colours apart, where it would refuse the file or where the file lacks some of
    /// its colours. Throws `ImageError` where there are too many colours to be told apart by four
    /// characters. Reads the header and the colours. Leaves the device where it was.
    static std::optional<XpmRecoding> of(QIODevice& device);

    /// The characters of a pixel, as many as the file's pixels have.
    int characters() const { return characters_; }
    /// The characters of the pixels of the recoded file.
    int recodedCharacters() const { return recodedCharacters_; }
    qint64 width() const { return width_; }
    qint64 height() const { return height_; }
    qint64 colours() const { return colours_; }

    /// The header, its first string, of as many characters a pixel as the recoded file has.
    QByteArray recodedHeader(const QByteArray& header) const;
    /// The new characters of a pixel, of `characters()` characters.
    QByteArrayView recoded(QByteArrayView pixel) const;

private:
    XpmRecoding() = default;

    int characters_ = 0;
    int recodedCharacters_ = 0;
    qint64 width_ = 0;
    qint64 height_ = 0;
    qint64 colours_ = 0;
    /// The characters of the colours that the file gives, one after another, and then the new characters
    /// of each, and of a pixel that has none, last.
    QByteArray given_;
    QByteArray codes_;
    /// Of each colour's characters, where its new characters are in `codes_`.
    std::unordered_map<std::string_view, qsizetype> newAt_;
    /// Of the last four characters of a colour's, where the new characters of the last colour given with
    /// them are.
    std::unordered_map<quint32, qsizetype> lastAt_;
};

/// The XPM of another device, from its position on, with the pixels of each string of colours and of rows
/// in the characters of `recoding`, and the header to match; the rest as it is. Rows are of as many pixels
/// as the width, at most. Read once, from its start on.
class RecodedXpm : public QIODevice {
public:
    RecodedXpm(QIODevice& file, XpmRecoding recoding);

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 most) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    /// Turns the next block of the file into bytes of `out_`; false where the file has ended.
    bool recodeBlock();
    /// Recodes the file on until `out_` holds `most` bytes, or the file ends.
    void recodeUpTo(qint64 most);
    /// The characters of the string that is read that are recoded, as many as a string of its place has.
    qsizetype kept() const;
    /// Hands on the kept characters of the string that is read, recoded.
    void flushKept();

    QIODevice& file_;
    XpmRecoding recoding_;
    QByteArray out_;
    qsizetype outAt_ = 0;
    bool inString_ = false;
    bool flushed_ = false;
    bool ended_ = false;
    qint64 string_ = 0; ///< of the string that is read, or the next
    QByteArray text_;   ///< the kept characters of the string that is read, so far
};
