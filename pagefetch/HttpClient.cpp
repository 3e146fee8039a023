#include "pagefetch/HttpClient.h"
// Pending: the libcurl client.
struct HttpClient::Impl {};
HttpClient::HttpClient() : d(new Impl) {}
HttpClient::~HttpClient() { delete d; }
void HttpClient::ApplySettings() {}
void HttpClient::SetTimeouts(int, int) {}
QString HttpClient::GetText(const QString &) { throw HttpError("not built yet"); }
void HttpClient::GetToFile(const QString &, int) { throw HttpError("not built yet"); }
