// An ordinary user of the system's own, made with useradd for a test and removed with userdel when
// the object goes: a user who is not root and in no group but its own (which useradd makes).
// Needs root; Error() says why there is none.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::test {

class SystemUser {
 public:
  // tag: a few letters that tell the users of one test apart.
  explicit SystemUser(const std::string& tag);
  ~SystemUser();
  SystemUser(const SystemUser&) = delete;
  SystemUser& operator=(const SystemUser&) = delete;

  // Empty when the user exists; otherwise what went wrong.
  const std::string& Error() const { return m_error; }
  const std::string& Name() const { return m_name; }
  uid_t Uid() const { return m_uid; }
  gid_t Gid() const { return m_gid; }  // its own group, named as the user

  // Makes the calling process this user, with its own group only; false when it cannot. Meant for
  // a forked copy of the test (RunForked): there is no way back.
  bool BecomeIt() const;

 private:
  std::string m_name;
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  std::string m_error;
};

}  // namespace qv::test
