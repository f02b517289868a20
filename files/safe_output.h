#pragma once
// How every output of the programs (pictures, masks, maps, frames, templates) reaches its
// name, with no picture library. Names are raw bytes, as the command line hands them over: they
// need not be valid UTF-8, and nothing decodes them on the way to the system.
//
// What the name is decides how it is written:
// - a regular file, or no file yet: the bytes go to a temporary file with a short name in
//   the same folder (it fits the file system's limit however long the name is), which is
//   flushed to the disk and then renamed onto the name. The old file stays whole until
//   then, and on any failure the temporary file is removed. The new file keeps the old
//   one's permissions.
// - a symbolic link: it is followed, and what it points at is written as above, so the
//   link stays a link and its target is replaced whole. A link owned by another user in a
//   folder that others can write and that is sticky (/tmp) is refused, as the kernel's
//   protected_symlinks does: someone else may have planted it.
// - a device node or a FIFO: written into directly; it is never replaced.
// - "-": standard output.
// Writes are gathered in a buffer and reach the system in a few large writes. Failures
// keep the system's reason ("No space left on device").

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SafeOutput {
public:
    // Nothing is touched until Open().
    explicit SafeOutput(std::string name);
    // Without Commit(), a temporary file is removed and the name is left as it was.
    ~SafeOutput();
    SafeOutput(const SafeOutput&) = delete;
    SafeOutput& operator=(const SafeOutput&) = delete;

    // Reasons are in the system's encoding, as strerror gives them.
    bool Open(std::string* reason);
    // Appends to the buffer, writing it out whenever it fills. After the first failure
    // every later call fails and Commit() gives its reason.
    bool Write(const char* data, std::size_t size);
    // Writes size bytes at offset from the start of the file, for an output that is
    // not written in place (a new file): the buffer is written out first, and Write goes
    // on where the buffer ended.
    bool WriteAt(std::uint64_t offset, const char* data, std::size_t size);
    // Writes the rest, makes it durable and puts the file in place.
    bool Commit(std::string* reason);

    // Why a write failed, or an empty string while none has.
    std::string Error() const;

    // True when the output is a standard output, a device or a FIFO: written in place.
    bool InPlace() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
