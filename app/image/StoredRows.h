#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <span>
#include <vector>

/// Takes the filtered rows back out of a PNG whose pixels were written without compression, as they come:
/// the writer chooses each row's filter while the packing is done elsewhere. Holds what it is given until it
/// has read it. Lack of memory is `std::bad_alloc`; a stream that is no PNG, or whose pixels do not inflate,
/// is an `ImageError`.
class StoredRows {
public:
    /// Told the rows' bytes in order, a piece at a time.
    using Use = std::function<void(std::span<const unsigned char> rows)>;

    explicit StoredRows(Use use);
    ~StoredRows();
    StoredRows(const StoredRows&) = delete;
    StoredRows& operator=(const StoredRows&) = delete;

    /// Keeps what the writer wrote. Answers false, and keeps nothing, where memory runs out.
    bool keep(std::span<const unsigned char> written) noexcept;
    /// Passes on the rows in all that is kept.
    void pass();

    /// The signature and the chunks before the pixels, as written.
    const std::vector<unsigned char>& head() const { return head_; }
    /// `keep` has once answered false.
    bool ranOutOfMemory() const { return ranOutOfMemory_; }

private:
    enum Part { Signature, ChunkHead, Pixels, Skipped };

    /// Reads what begins a part, if it is all there.
    bool begin(std::span<const unsigned char>& rest);
    void inflate(std::span<const unsigned char> deflated);

    struct Inflater;
    Use use_;
    std::unique_ptr<Inflater> inflater_;
    std::vector<unsigned char> kept_;
    std::vector<unsigned char> head_;
    Part part_ = Signature;
    qint64 left_ = 0; ///< Of the part's bytes.
    bool inPixels_ = false;
    int headerLeft_; ///< Of the zlib stream's, which raw inflation skips.
    bool ended_ = false;
    bool ranOutOfMemory_ = false;
};
