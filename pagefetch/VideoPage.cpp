#include "shell/ConvertUnit.h"
#include "pagefetch/HttpClient.h"
// Pending: page jobs.
void TConvertForm::SetupHttpClient() { IdHTTP = std::make_unique<HttpClient>(); }
void TConvertForm::ProcessVideoPage() {}
void TConvertForm::IdHTTPStatus(const QString &) {}
void TConvertForm::IdHTTPWorkBegin(std::int64_t) {}
void TConvertForm::IdHTTPWork(std::int64_t) {}
