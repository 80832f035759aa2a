// Builds a Word file from a Word request (the JSON body of "/api/docx") the
// way the endpoint does, N times, and prints the median build time.
//   docx_make REQUEST.json OUT.docx [N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "docx/package.h"
#include "service/docx_request.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: docx_make REQUEST.json OUT.docx [N]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto body = nlohmann::json::parse(text.str(), nullptr, false);
  const auto request = pelorin::readDocxRequest(body);
  if (!request) {
    std::fprintf(stderr, "docx_make: not a Word request\n");
    return 1;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const pelorin::Doc& doc = request->Document;
  std::vector<double> ms;
  pelorin::DocxResult result;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    result = pelorin::makeDocx(doc.Title, doc.Credit, doc.Blocks);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (result.error) {
      std::fprintf(stderr, "docx_make: %s\n", result.error->c_str());
      return 1;
    }
  }
  std::ofstream(argv[2], std::ios::binary)
      .write(result.bytes.data(), static_cast<std::streamsize>(result.bytes.size()));
  std::sort(ms.begin(), ms.end());
  std::printf("{\"medianMs\": %.4f, \"bytes\": %zu}\n", ms[ms.size() / 2], result.bytes.size());
  return 0;
}
