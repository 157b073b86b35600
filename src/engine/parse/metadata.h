#pragma once

// The title a movie's Metadata tag gives: the tag holds an XMP packet (RDF
// in XML) describing the movie, whose Dublin Core title names it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// Titles longer than this many bytes are cut (at a character boundary):
// a document title, not a text.
constexpr std::size_t kMaxMetadataTitleBytes = 1024;

// The Dublin Core title of the XMP packet in `data` (the Metadata tag's
// body, a UTF-8 string that may end in zero bytes): the x-default entry of
// its language alternatives (else the first entry), or the element's own
// text when it holds no alternatives; surrounding white space removed.
// Empty when the packet is no well-formed XML, names no title, or the
// title is empty or not UTF-8.
std::string MetadataTitle(const std::uint8_t* data, std::size_t length);

}  // namespace engine
