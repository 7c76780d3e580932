// The project file's extension trailer: data the fixed dataset layout has no room for, in
// tagged chunks after the last dataset block. A reader of the fixed layout stops after the last
// dataset and never sees it; this program reads the chunks it knows and keeps the others.
//
//   magic    8 bytes   "ORBX-EXT"
//   version  uint32    1 (the framing below never changes; a new version only adds tags)
//   count    uint32    number of chunks
//   count x  tag uint32 (four ASCII characters, first one in the lowest byte),
//            dataset int32 (0-based index, -1 for the whole document),
//            length uint32, then length bytes of payload
//   crc      uint32    CRC-32 (the zlib polynomial) of every trailer byte before it
//
// All integers little-endian, reals IEEE 754 binary64 little-endian.
//
// A chunk whose tag has a lowercase fourth character is kept whatever happens to its
// dataset; one with an uppercase fourth character describes the dataset's element tables and
// is written back only while they are as they were read (ExtensionChunk::SafeToCopy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Project.h"

constexpr uint32_t ChunkTag(const char (&t)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}
constexpr uint32_t kSweepDefinitionTag = ChunkTag("SWPD");
constexpr uint32_t kSweepResultsTag = ChunkTag("SWPR");
// Element tables' values the fixed layout has no room for (uppercase fourth character: they
// describe the tables). WIRA: count uint32 (the dataset's wire count), then every wire's own
// radius (real, metres, 0: the dataset's), written when some wire has one. LDTY: count uint32
// (the load count), then per load its type (uint32: 0 series, 1 parallel, 2 fixed) and its
// reactance (real, ohms), written when some load is not a series load.
constexpr uint32_t kWireRadiiTag = ChunkTag("WIRA");
constexpr uint32_t kLoadTypesTag = ChunkTag("LDTY");

// The ground of a dataset (an option: it stays valid whatever happens to the element tables);
// written only for a dataset with ground. Payload: type uint32 (1 perfect, 2 finite), relative
// permittivity and conductivity (S/m) binary64.
constexpr uint32_t kGroundTag = ChunkTag("GNDo");
// The fill's kernel of a dataset (an option): written only for a dataset with the exact kernel
// for thick wires on; a dataset without it has the reduced kernel of the format's first
// version. Payload: kernel uint32 (1: the exact kernel for thick wires).
constexpr uint32_t kKernelTag = ChunkTag("KERo");
extern const char kTrailerMagic[8];
constexpr uint32_t kTrailerVersion = 1;

// The trailer of the document, or no bytes when no dataset and not the document has anything
// to store in it (the file is then exactly the fixed layout).
std::vector<uint8_t> EncodeTrailer(const Project& project);
std::vector<uint8_t> EncodeTrailer(const mxDatasetArray& datasets,
                                   const std::vector<ExtensionChunk>& projectChunks);

// Reads the bytes after the last dataset into the datasets and projectChunks. No bytes, or bytes
// that do not start with the magic, are no trailer (true, nothing changed: a reader of the fixed
// layout ignores them too). A trailer that is truncated, fails its CRC, names a dataset that
// does not exist, or holds a known chunk that does not parse is damaged: false, with the
// datasets possibly partly filled (the caller discards them).
bool DecodeTrailer(const uint8_t* bytes, size_t size, mxDatasetArray& datasets,
                   std::vector<ExtensionChunk>& projectChunks);

uint32_t Crc32(const uint8_t* bytes, size_t size);
