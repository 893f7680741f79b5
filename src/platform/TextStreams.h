#pragma once
// Line-oriented text files. Bytes pass through unchanged (the program's texts are UTF-8);
// only line ends are interpreted. Streams are made by FileItem::OpenAsTextFile and
// FileItem::CreateTextFile.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vx {

class FileItem;

class TextInputStream {
public:
    ~TextInputStream();
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;

    // The next line without its end. A line ends with CR, LF or CR LF; the last line
    // needs no end. At the end of the file (or after Close) gives "".
    std::string ReadLine();
    // The same, keeping at most `maxBytes` bytes of the line: the rest of a longer line
    // is read past and dropped, and `cut` tells that it happened. Memory stays bounded
    // whatever a file holds. `whileSkipping`, when given, is called after each block of
    // that dropped rest (never for a line within the limit), so that a cooperative thread
    // can give other work its turns while it reads through a line of gigabytes.
    std::string ReadLine(std::size_t maxBytes, bool& cut, const std::function<void()>& whileSkipping = {});
    // True when no byte is left to read: after the last line, or at once for an empty
    // file. A file that ends with a line end has no empty line after it.
    bool eof() const;
    void Close();
    // True after a read failed; the stream then reads as ended.
    bool error() const;

private:
    friend class FileItem;
    struct Impl;
    explicit TextInputStream(std::unique_ptr<Impl> impl);
    // Null when the file cannot be opened for reading or is a folder.
    static std::unique_ptr<TextInputStream> open(const std::string& nativePath);
    std::unique_ptr<Impl> impl_;
};

class TextOutputStream {
public:
    // Closes the file if the owner did not; an error at that point is lost, so writers
    // that must report failures call Close and test error().
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    void Write(std::string_view text);
    // The text followed by one LF.
    void WriteLine(std::string_view text);
    // Hands everything written so far to the file system.
    void Flush();
    // Flushes and closes; true when every byte written reached the file. A stream made
    // by FileItem::CreateReplacingTextFile is dropped instead: its new file is removed and
    // the destination stays as it was (so does destroying it without CloseReplacing).
    bool Close();
    // For a stream made by FileItem::CreateReplacingTextFile: flushes, syncs and closes
    // the new file, then renames it over the destination. True when the destination now
    // holds every byte written; on any failure the new file is removed and the
    // destination stays as it was. For any other stream it is Close.
    bool CloseReplacing();
    // True once any write, flush or close failed (a full disk, a lost device). Output is
    // buffered, so a failure may show only at Flush or Close. Once set it stays set and
    // further writes are dropped.
    bool error() const;

private:
    friend class FileItem;
    struct Impl;
    explicit TextOutputStream(std::unique_ptr<Impl> impl);
    // Creates the file or empties an existing one; null when that fails.
    static std::unique_ptr<TextOutputStream> create(const std::string& nativePath);
    // A new file beside the destination, to be put in its place by CloseReplacing.
    static std::unique_ptr<TextOutputStream> createReplacing(const std::string& nativePath);
    std::unique_ptr<Impl> impl_;
};

} // namespace vx
