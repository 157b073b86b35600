#include "engine/parse/metadata.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/utf16.h"

namespace engine {

namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace `node`'s name is in: its prefix's (or the default)
// declaration on it or the nearest ancestor that declares it.
std::string_view NamespaceOf(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const std::size_t colon = name.find(':');
  const std::string attribute =
      colon == std::string_view::npos ? std::string("xmlns") : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node at = node; at.type() == pugi::node_element; at = at.parent()) {
    if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) return declared.value();
  }
  return {};
}

bool Is(const pugi::xml_node& node, std::string_view ns, std::string_view local) {
  return node.type() == pugi::node_element && LocalName(node) == local && NamespaceOf(node) == ns;
}

// The element after `node` in document order below `root`, depth first,
// without recursion (a hostile packet may nest deeply).
pugi::xml_node Next(const pugi::xml_node& node, const pugi::xml_node& root) {
  if (node.first_child()) return node.first_child();
  for (pugi::xml_node at = node; at && at != root; at = at.parent()) {
    if (at.next_sibling()) return at.next_sibling();
  }
  return {};
}

pugi::xml_node FindFirst(const pugi::xml_node& root, std::string_view ns, std::string_view local) {
  for (pugi::xml_node at = root.first_child(); at; at = Next(at, root)) {
    if (Is(at, ns, local)) return at;
  }
  return {};
}

// The entry of the title's language alternatives (or bag or sequence)
// for any language, else the first one; none when there are none.
pugi::xml_node ChosenEntry(const pugi::xml_node& title) {
  pugi::xml_node first;
  for (pugi::xml_node at = title.first_child(); at; at = Next(at, title)) {
    if (!Is(at, kRdf, "li")) continue;
    if (std::string_view(at.attribute("xml:lang").value()) == "x-default") return at;
    if (!first) first = at;
  }
  return first;
}

std::string Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return std::string(text.substr(start, text.find_last_not_of(kSpace) - start + 1));
}

// `text` cut to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

std::string MetadataTitle(const std::uint8_t* data, std::size_t length) {
  if (data == nullptr) return {};
  // The tag's string ends at its first zero byte.
  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, length));
  if (end != nullptr) length = static_cast<std::size_t>(end - data);
  pugi::xml_document packet;
  if (!packet.load_buffer(data, length, pugi::parse_default, pugi::encoding_utf8)) return {};
  const pugi::xml_node title = FindFirst(packet, kDublinCore, "title");
  if (!title) return {};
  const pugi::xml_node entry = ChosenEntry(title);
  std::string text = Trimmed((entry ? entry : title).text().get());
  if (!platform::IsValidUtf8(text)) return {};
  CutUtf8(text, kMaxMetadataTitleBytes);
  return Trimmed(text);
}

}  // namespace engine
