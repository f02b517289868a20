#pragma once
// File names as the command line hands them over: bytes in the system's encoding,
// which need not be valid UTF-8. Qt's file classes take QString names, and a name
// whose bytes do not survive decoding cannot reach its file through them; such a
// name is reached through a descriptor the program opens itself.

#include <QByteArray>
#include <QString>
#include <functional>

class ArgPath {
public:
    explicit ArgPath(QByteArray raw = {});
    ~ArgPath();
    ArgPath(const ArgPath&) = delete;
    ArgPath& operator=(const ArgPath&) = delete;
    ArgPath(ArgPath&& other) noexcept;
    ArgPath& operator=(ArgPath&& other) noexcept;

    const QByteArray& Raw() const { return raw_; }
    // The name as messages show it.
    const QString& Shown() const { return shown_; }
    // True when Qt's file classes reach the file through Shown() itself.
    bool Decodable() const;

    // A name through which Qt reads this file. For a name that does not decode, the
    // file is opened here and stays open while this object lives; if that fails, the
    // decoded name is returned, so that the caller's open fails with the system's reason.
    QString ForReading();

private:
    QByteArray raw_;
    QString shown_;
    int fd_ = -1;
};
