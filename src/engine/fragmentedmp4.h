#pragma once

#include <QString>

// Finishing a fragmented MP4 in place, without a copy. The samples stay where
// the fragments put them; a complete index (moov) naming them is appended, and
// one 16-byte write then turns everything between the file type box and that
// index (the first, empty moov, every moof and mdat) into one mdat. Before that
// write the file reads as the fragmented one it was; after it, as an ordinary
// MP4 (ftyp, mdat, moov). Every step in between leaves a playable file, and the
// finish can be run again on it.
namespace fragmentedmp4 {

enum class Finish {
    Finished,      // now an ordinary MP4
    NotFragmented, // had an index of its own (finished before, or never fragmented): left as it is
    Failed,        // the file is as a fragmented reader needs it; error says why
};

// Finishes the fragmented MP4 at path. Its end must be whole boxes
// (remux::keepWholeFragments cuts a cut-off fragment away); an index left at
// the end by an interrupted finish is written again.
Finish finishInPlace(const QString &path, QString *error);

} // namespace fragmentedmp4
