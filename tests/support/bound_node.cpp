#include "bound_node.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brindel::test {

namespace {
constexpr int kNumbersTried = 200;

// Binds are made in this process's own mount namespace, so a test that is
// killed before its destructors run leaves no adapter mounted behind it for
// the next run to find (only an empty file, which no port list shows).
// Returns why it failed, or nothing.
std::string KeepMountsToThisProcess() {
  static const std::string error = [] {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("cannot unshare mounts: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("cannot make mounts private: ") + std::strerror(errno);
    return std::string();
  }();
  return error;
}
}  // namespace

BoundNode::BoundNode(const std::filesystem::path& device, const std::filesystem::path& folder, const std::string& name,
                     int firstNumber) {
  const bool numbered = !name.empty() && name.back() == '*';
  const std::string stem = numbered ? name.substr(0, name.size() - 1) : name;
  for (int n = firstNumber; n < firstNumber + (numbered ? kNumbersTried : 1); ++n) {
    path_ = folder / (numbered ? stem + std::to_string(n) : stem);
    // Exclusive: never bind over a node that someone else has made.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      created_ = true;
      break;
    }
    if (errno != EEXIST) break;
  }
  if (!created_) {
    error_ = "cannot make " + path_.string() + ": " + std::strerror(errno);
    return;
  }
  if (error_ = KeepMountsToThisProcess(); !error_.empty()) return;
  if (::mount(device.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    error_ = "cannot bind " + device.string() + " onto " + path_.string() + ": " + std::strerror(errno);
    return;
  }
  bound_ = true;
}

void BoundNode::Remove() {
  if (bound_) ::umount2(path_.c_str(), MNT_DETACH);
  if (created_) ::unlink(path_.c_str());
  bound_ = false;
  created_ = false;
}

BoundNode::~BoundNode() { Remove(); }

}  // namespace brindel::test
