// A std::streambuf onto a standard handle, a line at a time, with Windows'
// line ends: the programmer's progress shows as it happens, in a console
// or a file a script redirects it to.
#pragma once

#include <windows.h>

#include <streambuf>
#include <string>

namespace brindel::win32 {

class HandleStreamBuf : public std::streambuf {
 public:
  explicit HandleStreamBuf(HANDLE handle) : m_handle(handle) {}
  ~HandleStreamBuf() override { sync(); }
  HandleStreamBuf(const HandleStreamBuf&) = delete;
  HandleStreamBuf& operator=(const HandleStreamBuf&) = delete;

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  HANDLE m_handle;
  std::string m_line;
};

}  // namespace brindel::win32
