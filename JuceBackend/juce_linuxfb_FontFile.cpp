/*
 * Classifies a font file from its first bytes and reads font files without blocking and without
 * mapping them. readHeader works only on bytes the caller already holds, so a caller can read
 * headerSize bytes through a Reader and then judge, from the claimed count of faces and the size
 * the Reader saw at open, whether to read the file whole with readAll. A Reader keeps its
 * descriptor, its size at open and its last error; a failed open closes the descriptor at once.
 */
#include "JuceBackend/juce_linuxfb_FontFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace juce
{

namespace
{
    // The first byte lands in the top eight bits whatever the host's order, so the bytes 00 00 00
    // 03 read as 3.
    uint32_t readBigEndian32 (const uint8_t* bytes) noexcept
    {
        return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | (uint32_t) bytes[3];
    }
} // namespace

FontFile::Header FontFile::readHeader (const uint8_t* bytes, size_t size, uint64_t fileSize) noexcept
{
    Header header;

    // Anything not tagged "ttcf", a file shorter than the tag included, counts as one face and is
    // left to FreeType.
    if (size < 4 || std::memcmp (bytes, "ttcf", 4) != 0)
    {
        header.kind = Header::Kind::single;
        header.faces = 1;
        return header;
    }

    // A "ttcf" file too short for tag, version and count keeps the defaults: malformed, with 0
    // faces.
    if (size < headerSize)
        return header;

    header.faces = readBigEndian32 (bytes + 8);

    // Example: 3 faces need 12 + 3 × 4 = 24 bytes, so a file of 20 bytes is malformed and one of
    // 24 is a collection; the 64-bit sum cannot overflow.
    if (header.faces == 0)
        header.kind = Header::Kind::malformed;
    else if (header.faces > maxFaces)
        header.kind = Header::Kind::tooManyFaces;
    else if (headerSize + 4 * (uint64_t) header.faces > fileSize)
        header.kind = Header::Kind::malformed;
    else
        header.kind = Header::Kind::collection;

    return header;
}

FontFile::Reader::Reader (const std::string& path)
{
    // O_NONBLOCK keeps a FIFO or device node from holding up the open; the checks below then
    // refuse anything that is not a regular file.
    fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        error = std::strerror (errno);
        return;
    }

    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0)
        error = std::strerror (errno);
    else if (! S_ISREG (info.st_mode))
        error = "not a regular file";
    else if ((uint64_t) info.st_size > maxFileSize)
        error = "larger than " + std::to_string (maxFileSize / (1024 * 1024)) + " MiB";
    else
        size = (uint64_t) info.st_size;

    // After construction, fd is open exactly when error is empty.
    if (! error.empty())
    {
        ::close (fd);
        fd = -1;
    }
}

FontFile::Reader::~Reader()
{
    if (fd >= 0)
        ::close (fd);
}

size_t FontFile::Reader::readAt (uint64_t offset, void* into, size_t count)
{
    if (fd < 0)
        return 0;

    auto* destination = static_cast<uint8_t*> (into);
    size_t done = 0;

    while (done < count)
    {
        // pread leaves the file offset alone; a partial read continues, EINTR retries, an error
        // returns 0, and 0 from pread means the file ended early, e.g. cut short since it was
        // opened.
        const auto got = ::pread (fd, destination + done, count - done, (off_t) (offset + done));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            error = std::strerror (errno);
            return 0;
        }

        if (got == 0)
            break;

        done += (size_t) got;
    }

    return done;
}

bool FontFile::Reader::readAll (std::vector<uint8_t>& bytes)
{
    if (fd < 0)
        return false;

    // Sized from the length seen at open: a file that has shrunk since then reads short and fails,
    // one that has grown is read only up to that length.
    bytes.resize ((size_t) size);

    if (readAt (0, bytes.data(), bytes.size()) != bytes.size())
    {
        if (error.empty())
            error = "cut short while read";

        bytes.clear();
        return false;
    }

    return true;
}

} // namespace juce
