#pragma once
// Built-in server addresses, kept as settings whose defaults are the built-in values, so that a
// test or an administrator can point the application at another personal server.
#include <QCoroTask>
#include <QString>

namespace vornalis::api {

// Settings key of the personal server's base address (scheme and host, no trailing "/").
inline constexpr const char* kPersonalServerBaseUrlKey = "PERSONAL_SERVER_BASE_URL";

// The built-in base address of the personal server.
QString defaultPersonalServerBaseUrl();

// The base address in force: the setting when it holds a non-empty text, else the built-in one.
QCoro::Task<QString> personalServerBaseUrl();

// The maker's web application host (set-up links are built on it) and its bare web host (set-up
// links made there are read too).
QString webAppHost();
QString bareWebHost();

} // namespace vornalis::api
