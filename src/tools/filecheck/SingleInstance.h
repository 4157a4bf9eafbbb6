#pragma once
// Hashwick runs once per program file: the first copy holds a lock file
// named from the program's path; a second copy finds it held and ends.

#include <string>

namespace hashwick {

// The program path with every "/" and "\" replaced by "+" (shortened with a
// digest of the whole when too long for a file name).
std::string LockNameForPath(const std::string& programPath);

// The user's private folder parent/hashwick-<uid>, made (mode 0700) when
// missing. An existing one must be a real folder (not a link), owned by the
// user and closed to everyone else (mode 0700); otherwise the answer is ""
// and why, when given, says what is wrong.
std::string PrivateDirectory(const std::string& parent, std::string* why = nullptr);

// $XDG_RUNTIME_DIR when it names a folder, else the user's private folder
// in $TMPDIR or /tmp (PrivateDirectory); "" (and why) when that is refused:
// the tool then runs without the single-instance guard.
std::string DefaultLockDirectory(std::string* why = nullptr);

class SingleInstance {
 public:
  SingleInstance(std::string directory, std::string name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the only copy (the lock is now held, until Release or
  // destruction); false when another copy holds it. When the lock file
  // cannot be made at all (or there is no folder for it: directory "") the
  // answer is true: better an unguarded tool than none.
  bool Acquire();
  void Release();
  bool Held() const { return fd_ >= 0; }

  std::string LockPath() const { return directory_ + "/" + name_ + ".lock"; }
  // A local socket path for the first copy to listen on: beside the lock
  // file when the path is short enough for a socket, else in
  // $XDG_RUNTIME_DIR or the user's private folder in /tmp. "" when there is
  // no lock folder, or the private folder is refused (why says why).
  std::string SocketPath(std::string* why = nullptr) const;

 private:
  std::string directory_;
  std::string name_;
  int fd_ = -1;
};

}  // namespace hashwick
