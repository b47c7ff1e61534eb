/*
 * Runs useradd for a throwaway account and looks up its ids. The destructor removes the account
 * with userdel. A uid of 0 means there is no account, so both the destructor and BecomeIt stop at
 * it.
 */
#include "tests/support/system_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace qv::test {

// A name of this process's own, so that tests run side by side make users of their own.
SystemUser::SystemUser(const std::string& tag) : m_name("qv" + tag + std::to_string(::getpid())) {
  if (::geteuid() != 0) {
    m_error = "needs root to make a user";
    return;
  }
  const ChildResult made = RunChild(
      {"useradd", "--user-group", "--no-create-home", "--shell", "/usr/sbin/nologin", m_name},
      ChildOptions().PipeOutput().PipeErrors());
  if (made.exitCode != 0) {
    m_error = "useradd failed: " + made.errors;
    return;
  }
  const passwd* user = ::getpwnam(m_name.c_str());
  if (user == nullptr) {
    m_error = "useradd made no " + m_name;
    return;
  }
  m_uid = user->pw_uid;
  m_gid = user->pw_gid;
}

SystemUser::~SystemUser() {
  if (m_uid != 0) RunChild({"userdel", m_name}, ChildOptions().PipeOutput().PipeErrors());
}

bool SystemUser::BecomeIt() const {
  // The groups go first and the uid last: once setuid has given up root, the other two calls would
  // be refused.
  return m_uid != 0 && ::setgroups(1, &m_gid) == 0 && ::setgid(m_gid) == 0 && ::setuid(m_uid) == 0;
}

}  // namespace qv::test
