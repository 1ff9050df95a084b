#pragma once

// Font files as the backend reads them: what a file's first bytes claim, and
// its bytes read without blocking and without a mapping.  Font files are
// outside input: any file in a font folder is taken, and it may change while
// the application runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace juce::FontFile
{
/** More faces than any real collection holds (the largest hold a few dozen).
    FreeType reads a collection's whole table of faces at every open of one of
    them, so a file that claims more would cost its count squared. */
static constexpr uint32_t maxFaces = 256;

/** Larger than any font the device draws with; a face's file is read whole. */
static constexpr uint64_t maxFileSize = 64u * 1024u * 1024u;

/** Bytes readHeader needs. */
static constexpr size_t headerSize = 12;

struct Header
{
    enum class Kind
    {
        single, // no collection: one face as far as the header tells, FreeType decides the rest
        collection, // a TrueType or OpenType collection ("ttcf") of 1 to maxFaces faces
        tooManyFaces, // a collection that claims more than maxFaces faces
        malformed // a collection without faces, or whose table of faces lies beyond the file
    };

    Kind kind = Kind::malformed;
    uint32_t faces = 0; // as claimed: 1 for single
};

/** What the first size bytes of a file of fileSize bytes claim, reading none
    beyond them: a collection's header is its tag "ttcf", its version and its
    count of faces, each big-endian, followed by one 32-bit offset per face. */
Header readHeader (const uint8_t* bytes, size_t size, uint64_t fileSize) noexcept;

/** A font file opened for reading: opening never blocks (a FIFO or a device
    in its place is refused, not waited on), only a regular file of at most
    maxFileSize bytes is taken, and reads go through read calls, never a
    mapping, so that a file cut short under the reader gives a short read,
    not a SIGBUS.  Not thread-safe; one thread at a time. */
class Reader
{
public:
    explicit Reader (const std::string& path);
    ~Reader();
    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    /** Empty when the file is open, else why not: "not a regular file",
        "larger than 64 MiB" or the system's text for the error. */
    const std::string& getError() const noexcept { return error; }
    bool isOpen() const noexcept { return error.empty(); }

    /** The size when it was opened. */
    uint64_t getSize() const noexcept { return size; }

    /** Reads up to count bytes at offset; fewer at the end of the file, and
        none on an error (which getError then tells). */
    size_t readAt (uint64_t offset, void* into, size_t count);

    /** The whole file as it was opened: false, with getError telling why,
        when it cannot be read or is no longer as long as it was. */
    bool readAll (std::vector<uint8_t>& bytes);

private:
    int fd = -1;
    uint64_t size = 0;
    std::string error;
};
} // namespace juce::FontFile
