#include "service/service.h"

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "service/api.h"
#include "service/assets.h"
#include "service/endpoints.h"
#include "service/errors.h"
#include "service/export_endpoints.h"
#include "service/job_endpoints.h"
#include "service/page.h"
#include "service/pdf_endpoint.h"
#include "service/room_endpoints.h"
#include "service/site_request.h"
#include "service/token.h"
#include "store/safe_file.h"

namespace pelorin {

namespace {

HttpResponse plainText(int status, std::string_view text) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::string(text) + "\n"};
}

HttpResponse noContent() { return {204, {}, {}}; }

HttpResponse pageReply(std::shared_ptr<const std::string> page) {
  return {200,
          {{"Content-Type", "text/html; charset=utf-8"},
           {"Cache-Control", "no-store"},
           {"X-Frame-Options", "DENY"}},
          {},
          std::move(page)};
}

HttpResponse envelope(ApiResult result) {
  HttpResponse reply;
  reply.headers = {{"Content-Type", "application/json; charset=utf-8"},
                   {"Cache-Control", "no-store"}};
  if (result.error) {
    reply.status = 400;
    nlohmann::ordered_json body = {{"error", *result.error}};
    reply.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if (result.body) {
    reply.status = 200;
    reply.shared = std::move(result.body);
    return reply;
  } else {
    reply.status = 200;
    reply.body = result.value ? std::move(*result.value) : std::string(R"({"ok":true})");
  }
  reply.body += '\n';
  return reply;
}

// Runs an endpoint function; a failure it did not expect (an exception: out
// of memory, a system error) becomes an error reply like any other.
ApiResult guarded(const Endpoint& endpoint, const ApiRequest& request) {
  try {
    return endpoint(request);
  } catch (...) {
    return ApiResult::fail(kFailed);
  }
}

class Handler final : public HttpHandler {
 public:
  explicit Handler(ServiceConfig config) : config_(std::move(config)) {
    values_.token = config_.token;
    values_.emblem = pngDataUrl(asset("img/emblem.png"));
    values_.logo = pngDataUrl(asset("img/logo.png"));
    editorPage_ = std::make_shared<const std::string>(
        fillPage(editorTemplate(), values_, std::nullopt, std::nullopt));
    if (!config_.jobs) {
      ownJobs_ = std::make_unique<JobTable>(newID);
      config_.jobs = ownJobs_.get();
    }
    JobTable* jobs = config_.jobs;
    room_ = std::make_unique<RoomHost>(*jobs, values_, config_.setBusy);
    // The phones are told the room closes before the program ends.
    endpoints_ = programEndpoints(EndpointContext{[this] {
      room_->close();
      if (config_.quit) config_.quit();
    }});
    room_->addEndpoints(endpoints_);
    const std::string address = config_.address;
    endpoints_["/api/play"] = [jobs, address](const ApiRequest& r) {
      return playEndpoint(*jobs, address, r);
    };
    endpoints_["/api/print"] = [jobs, address](const ApiRequest& r) {
      return printEndpoint(*jobs, address, r);
    };
    PdfContext pdf;
    pdf.addJob = [jobs](std::string data, std::optional<std::vector<std::string>> parts) {
      return jobs->addJob(std::move(data), std::move(parts));
    };
    pdf.address = address;
    pdf.setBusy = config_.setBusy;
    endpoints_["/api/pdf"] = [pdf](const ApiRequest& r) { return pdfEndpoint(pdf, r); };
    endpoints_["/api/itemfile"] = itemFileEndpoint;
    endpoints_["/api/export"] = [this](const ApiRequest& r) { return exportEndpoint(values_, r); };
    if (!config_.opened) {
      ownOpened_ = std::make_unique<OpenedGames>();
      config_.opened = ownOpened_.get();
    }
    OpenedGames* opened = config_.opened;
    endpoints_["/api/open"] = [opened](const ApiRequest& r) { return openEndpoint(*opened, r); };
    endpoints_["/api/opened"] = [opened](const ApiRequest& r) {
      return openedEndpoint(*opened, r);
    };
  }

  std::uint64_t bodyLimit() const override { return kRequestBodyLimit; }

  // Files made by a browser or from a large document, and the site's
  // documents fetched across the network.
  bool isLong(const HttpRequest& request) const override {
    static constexpr std::string_view kLong[] = {"/api/pdf", "/api/docx", "/api/export",
                                                 "/api/itemfile", "/api/news"};
    for (std::string_view path : kLong) {
      if (request.path == path) return true;
    }
    return false;
  }

  std::optional<HttpResponse> screen(const HttpRequest& request) override {
    // Byte for byte: "localhost" or the address without its port is refused.
    if (request.host != config_.address) return plainText(403, "forbidden");
    if (config_.seen) config_.seen();

    auto endpoint = endpoints_.find(request.path);
    if (endpoint == endpoints_.end()) return page(request);

    // The token is tested before the method, and both before the body is
    // read, so a refused request costs nothing.
    if (!sameToken(request.token, config_.token)) return plainText(403, "forbidden");
    if (request.method != "GET" && request.method != "POST") return plainText(405, "method");
    return std::nullopt;
  }

  HttpResponse handle(HttpRequest& request) override {
    auto endpoint = endpoints_.find(request.path);
    if (endpoint == endpoints_.end()) return plainText(404, "404 page not found");
    ApiRequest api{request.method, request.body, request.bodyTooLarge};
    return envelope(guarded(endpoint->second, api));
  }

 private:
  HttpResponse page(const HttpRequest& request) {
    const std::string& path = request.path;
    if (path == "/alive") return noContent();
    if (path == "/gosite") {
      // Any web page could otherwise make the program start browsers.
      if (isCrossSite(request.fetchSite, request.origin, "http://" + config_.address)) {
        return plainText(403, "forbidden");
      }
      if (!sitePace_.take()) return plainText(429, "busy");
      openSite();
      return noContent();
    }
    if (path == "/play" || path == "/kit") {
      // The job stays in the table, so a reloaded window gets its page again.
      std::string id = queryValue(request.query, "job");
      std::optional<job> found = isID(id) ? config_.jobs->getJob(id) : std::nullopt;
      if (!found) return plainText(404, kJobGone);
      if (path == "/kit") {
        return pageReply(std::make_shared<const std::string>(
            fillPage(kitTemplate(), values_, found->Data, found->Parts)));
      }
      // The game window reaches the room with the token, and only it.
      nlohmann::ordered_json room = {{"token", config_.token}, {"job", id}};
      return pageReply(std::make_shared<const std::string>(
          fillPage(gameTemplate(), values_, found->Data, found->Parts,
                   room.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))));
    }
    if (path == "/") return pageReply(editorPage_);
    return plainText(404, "404 page not found");
  }

  ServiceConfig config_;
  PageValues values_;
  std::shared_ptr<const std::string> editorPage_;
  std::map<std::string, Endpoint, std::less<>> endpoints_;
  std::unique_ptr<JobTable> ownJobs_;
  SiteOpenPace sitePace_;
  std::unique_ptr<OpenedGames> ownOpened_;
  // Declared last: it goes first, while the tables its room uses are there.
  std::unique_ptr<RoomHost> room_;
};

}  // namespace

std::unique_ptr<HttpHandler> makeHandler(ServiceConfig config) {
  return std::make_unique<Handler>(std::move(config));
}

}  // namespace pelorin
