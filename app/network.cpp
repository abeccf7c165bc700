#include "app/network.h"

#include "app/environment.h"
#include "app/foundation/jsonnode.h"
#include "app/foundation/md5.h"
#include "app/options.h"
#include "app/version.h"
#include "platform/core/application.h"
#include "platform/core/dir.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace {

Network* registered = nullptr;

const char* apiText(int32_t api) {
  switch(api) {
  case 0:
    return "DirectX12";
  case 1:
    return "Vulkan";
  case 2:
    return "Metal";
  default:
    return "";
  }
}

bool isCrashReportName(std::string_view name) {
  constexpr std::string_view prefix = "crash.";
  constexpr std::string_view suffix = ".log";
  return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

}

std::string Network::serviceUrl() {
  const char* env = std::getenv("ZORVA_SERVICE_URL");
  if(env == nullptr || *env == '\0')
    return DefaultServiceUrl;
  if(!HttpClient::isAllowedServiceUrl(env)) {
    Tempest::Log::e("ZORVA_SERVICE_URL refused: \"", env,
                    "\" is neither https nor http to this machine - no web service is used");
    return {};
  }
  return env;
}

namespace {

// An answer the client cannot use is worth one error line; no answer at all (status 0) was
// logged by the transport already.
void logUnusable(std::string_view path, const HttpResponse& answer) {
  if(answer.status != 0)
    Tempest::Log::e("web service: ", path, " answered with status ", answer.status);
}

}

Network::Network() : Network(serviceUrl()) {}

Network::Network(std::string serviceBaseUrl) : http(std::move(serviceBaseUrl)) {
  registered = this;
  http.setAbortFlag(&stop);
  resultTimer.timeout.connect([this] {
    pumpResults();
    bool idle;
    {
      std::lock_guard<std::mutex> guard(resultLock);
      idle = results.empty();
    }
    if(idle)
      resultTimer.stop();
  });
  thread = std::thread([this] { run(); });
}

Network::~Network() {
  stop = true;
  // Passing through the lock orders the flag before the thread's next check: it either
  // sees stop before waiting or is already waiting and gets the notification.
  { std::lock_guard<std::mutex> guard(queueLock); }
  queueWake.notify_all();
  if(thread.joinable())
    thread.join();
  if(registered == this)
    registered = nullptr;
}

Network* Network::instance() { return registered; }

void Network::post(Request request) {
  {
    std::lock_guard<std::mutex> guard(queueLock);
    requests.push_back(std::move(request));
  }
  queueWake.notify_one();
}

void Network::postResult(Result result) {
  bool first;
  {
    std::lock_guard<std::mutex> guard(resultLock);
    first = results.empty();
    results.push_back(std::move(result));
  }
  // One pump per batch: results queued before it runs are taken by it.
  if(first) {
    Tempest::Application::post([weak = std::weak_ptr<Network*>(alive)] {
      const auto self = weak.lock();
      if(self == nullptr)
        return;
      Network& net = **self;
      if(net.resultIntervalMs == 0)
        net.pumpResults();
      else if(!net.resultTimer.isRunning())
        net.resultTimer.start(net.resultIntervalMs);
    });
  }
}

void Network::startResultTimer(uint64_t intervalMs) {
  resultIntervalMs = intervalMs;
  std::lock_guard<std::mutex> guard(resultLock);
  if(!results.empty())
    resultTimer.start(resultIntervalMs);
}

void Network::stopResultTimer() {
  resultTimer.stop();
  resultIntervalMs = 0;
}

void Network::pumpResults() {
  std::vector<Result> ready;
  {
    std::lock_guard<std::mutex> guard(resultLock);
    ready.swap(results);
  }
  // Outside the lock: a result may queue new requests or results.
  for(auto& r : ready)
    r();
}

void Network::run() {
  while(!stop) {
    std::vector<Request> batch;
    {
      std::unique_lock<std::mutex> guard(queueLock);
      queueWake.wait(guard, [this] { return !requests.empty() || stop; });
      batch.swap(requests);
    }
    // Shut-down does not wait for the rest of a batch: a service that takes connections and
    // never answers would hold it for the transport's time-outs once per request.
    for(auto& request : batch) {
      if(stop)
        break;
      try {
        request(*this);
      } catch(...) {
        Tempest::Log::d("network query failed");
      }
    }
  }
}

void Network::queueStartup(const std::string& deviceName) {
  const char* api = apiText(Options::instance().api);
  post([deviceName, api](Network& net) { net.appStartup(deviceName, api); });
}

void Network::sendCrashReports() { sendCrashReports(crashDir()); }

void Network::sendCrashReports(const fs::path& folder) {
  if(folder.empty())
    return;
  Tempest::Dir::scan(folder, [&](const std::string& name, Tempest::Dir::FileType type) {
    if(type != Tempest::Dir::FT_File || !isCrashReportName(name))
      return;
    try {
      queueCrashFile(folder / name);
    } catch(...) {
      Tempest::Log::d("unable to send crash: \"", name, "\"");
    }
  });
}

void Network::queueCrashFile(const fs::path& file) {
  Tempest::RFile in(file);
  if(in.size() > MaxReportBytes) {
    Tempest::Log::e("crash report not sent: \"", file.filename().string(), "\" holds ", in.size(), " bytes, more than ",
                    MaxReportBytes);
    return;
  }
  std::string text(in.size(), '\0');
  // A report cut short would be uploaded and then deleted: only whole files are sent.
  if(in.read(text.data(), text.size()) != text.size())
    throw std::runtime_error("unable to read file");
  post([report = std::move(text), file](Network& net) { net.sendCrash(report, file); });
}

void Network::appStartup(const std::string& deviceName, const char* api) {
  char uniq[Md5::HexDigestSize];
  machineId(uniq);

  http.clearForm();
  http.addField("gpu", deviceName);
  http.addField("api", api);
  http.addField("build", uint32_t(Version::build));
  http.addField("uniq", uniq);
  const char*        path   = "api/v1/app/startup";
  const HttpResponse answer = http.request(true, path);
  if(answer.status != 200) {
    logUnusable(path, answer);
    return;
  }

  const JsonNode root(answer.body);
  if(root.parseError() != nullptr) {
    Tempest::Log::e("web service: the answer of ", path, " does not parse: ", root.parseError());
    return;
  }
  if(!root["need_update"].isBool() || !root["need_update"].toBool())
    return;
  const int32_t build = root["build"].toInt();
  if(build >= 0)
    post([build](Network& net) { net.releaseCheck(uint32_t(build)); });
}

void Network::releaseCheck(uint32_t build) {
  http.clearForm();
  http.addField("build", build);
  const char*  path   = "api/v1/release/check";
  HttpResponse answer = http.request(false, path);
  if(answer.status != 200) {
    logUnusable(path, answer);
    return;
  }
  postResult([this, notes = std::move(answer.body)] { releaseNotesReceived(notes); });
}

void Network::sendCrash(const std::string& report, const fs::path& file) {
  http.clearForm();
  http.addField("data", report);
  const char*        path   = "api/v1/crash/create";
  const HttpResponse answer = http.request(true, path);
  // 200: the service has the report. 500: the service cannot take this report; it is
  // dropped too, or a report the service rejects would be sent again at every start.
  // Anything else (no answer, 404, ...) keeps it for the next start.
  if(answer.status == 200 || answer.status == 500)
    fs::remove(file); // an error here throws and is logged by the run loop
  else
    logUnusable(path, answer);
}
