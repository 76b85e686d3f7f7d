// A device node under a chosen name, as udev makes one for an adapter that is
// plugged in: an empty file with a device bind-mounted onto it. A node made
// with mknod for a pseudo-terminal's numbers cannot be opened (the kernel
// answers EIO outside its own pts file system); a bind mount can. Needs the
// right to mount (root); Bound() says whether it worked. The mount lives in
// the process's own mount namespace: the calling thread, and what it starts
// afterwards, see it; nothing outside the test does.
#pragma once

#include <filesystem>
#include <string>

namespace brindel::test {

class BoundNode {
 public:
  BoundNode() = default;
  // Binds `device` onto folder/name; when name ends in '*', onto the first
  // free folder/<name without '*'><N> with N counting from `firstNumber`.
  BoundNode(const std::filesystem::path& device, const std::filesystem::path& folder, const std::string& name,
            int firstNumber = 0);
  ~BoundNode();
  BoundNode(const BoundNode&) = delete;
  BoundNode& operator=(const BoundNode&) = delete;

  [[nodiscard]] bool Bound() const { return bound_; }
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
  [[nodiscard]] std::string Name() const { return path_.filename().string(); }
  // Why it is not bound, for a skip message.
  [[nodiscard]] const std::string& Error() const { return error_; }

  // Unmounts and removes the node, as pulling the adapter would.
  void Remove();

 private:
  std::filesystem::path path_;
  std::string error_;
  bool bound_ = false;
  bool created_ = false;
};

}  // namespace brindel::test
