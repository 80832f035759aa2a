#include "service/page.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "base/app.h"
#include "base/base64.h"
#include "service/assets.h"

namespace pelorin {

namespace {

using Replacement = std::pair<std::string_view, std::string_view>;

// One left-to-right scan: at each position the first placeholder that
// matches is replaced, and scanning goes on after the inserted text.
std::string replaceOnce(std::string_view text, const std::vector<Replacement>& table) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  std::size_t i = 0;
  while (i < text.size()) {
    // Every placeholder starts with "__"; skip to the next one cheaply.
    std::size_t at = text.find("__", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    const Replacement* hit = nullptr;
    for (const auto& r : table) {
      if (text.substr(at, r.first.size()) == r.first) {
        hit = &r;
        break;
      }
    }
    if (hit) {
      out.append(hit->second);
      i = at + hit->first.size();
    } else {
      out.push_back('_');
      i = at + 1;
    }
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

}  // namespace

std::string pngDataUrl(std::string_view png) { return "data:image/png;base64," + base64(png); }

std::string scriptSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string fillPage(std::string_view page, const PageValues& values,
                     const std::optional<std::string>& data,
                     const std::optional<std::vector<std::string>>& parts,
                     const std::optional<std::string>& room) {
  std::string pass1 = replaceOnce(page, {
                                            {"__BASEHTML__", asset("base/base.html")},
                                            {"__BASECSS__", asset("base/base.css")},
                                            {"__BASEJS__", asset("base/base.js")},
                                            {"__CORE__", asset("core.js")},
                                        });
  // Without the maker's site the signature links nowhere.
  std::string_view sig = asset(kSiteUrl.empty() ? "base/sig-plain.html" : "base/sig.html");
  std::string pass2 = replaceOnce(pass1, {{"__SIG__", sig}});
  std::string dataText = data ? scriptSafe(*data) : "null";
  std::string partsText = parts ? scriptSafe(nlohmann::json(*parts).dump(
                                      -1, ' ', false, nlohmann::json::error_handler_t::replace))
                                : "null";
  std::string roomText = room ? scriptSafe(*room) : "null";
  return replaceOnce(pass2, {
                                {"__TOKEN__", values.token},
                                {"__EMBLEM__", values.emblem},
                                {"__LOGO__", values.logo},
                                {"__TITLE__", kApp.title},
                                {"__VERSION__", kApp.version},
                                {"__APPID__", kApp.dataFolderName},
                                {"__DATA__", dataText},
                                {"__PARTS__", partsText},
                                {"__ROOM__", roomText},
                            });
}

std::string_view editorTemplate() { return asset("editor/editor.html"); }
std::string_view gameTemplate() { return asset("play/play.html"); }
std::string_view kitTemplate() { return asset("kit/kit.html"); }

}  // namespace pelorin
