#pragma once
// WordprocessingML of the text pieces: paragraphs, runs and inline
// pictures, all marked right to left. Every function returns markup with no
// white space between elements; callers join the pieces in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "docx/model.h"

namespace pelorin {

// One picture of a document: "png" or "jpg", and its decoded bytes.
struct Picture {
  std::string Ext;
  std::string Bytes;
};

// The pictures of the document being built. A picture's number is its place
// in the list counting from 1; it ties the drawing, its relationship
// ("img" n) and its media part ("word/media/pic" n "." ext) together.
using PictureList = std::vector<Picture>;

// True when `s` is exactly six hexadecimal digits, either case.
bool isHexColour(std::string_view s);

// `v` times `k`, held at the ends of the 64-bit range instead of overflowing.
// REQUIRES: k > 0.
std::int64_t scaled(std::int64_t v, std::int64_t k);

// The markup of one run: a picture when `run.Img` is not empty (possibly
// nothing), else text in `run.Size` points, or `defaultSize` when the run's
// size is not from 1 to 96.
std::string runXML(PictureList& pictures, std::int64_t defaultSize, const DocRun& run);

// One paragraph: optional style id, "center" alignment (any other value
// leaves the right-to-left default), runs in `defaultSize` points,
// `spaceAfter` points after it, and keep-with-next.
std::string paraXMLKeep(PictureList& pictures, const std::vector<DocRun>& runs,
                        std::string_view style, std::string_view align, std::int64_t defaultSize,
                        std::int64_t spaceAfter, bool keepNext);

// The inline drawing of a picture run, appended to `pictures`; empty (and
// nothing appended) when `run.Img` is not a PNG or JPEG data address with
// Base64 that decodes to at least one byte.
std::string picXML(PictureList& pictures, const DocRun& run);

// One relationship line per picture, in number order.
std::string picRels(const PictureList& pictures);

// The same markup appended to `out`, for builders of whole documents.
void appendRunXML(std::string& out, PictureList& pictures, std::int64_t defaultSize,
                  const DocRun& run);
// `shade` fills the paragraph's band and `frame` draws a line around it, each
// when it is a colour of six hexadecimal digits.
void appendParaXMLKeep(std::string& out, PictureList& pictures, const std::vector<DocRun>& runs,
                       std::string_view style, std::string_view align, std::int64_t defaultSize,
                       std::int64_t spaceAfter, bool keepNext, std::string_view shade = {},
                       std::string_view frame = {});
void appendPicXML(std::string& out, PictureList& pictures, const DocRun& run);

}  // namespace pelorin
