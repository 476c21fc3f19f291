/*
 * Checks how TrackRecords turns a media item's attributes, picture URL and source URL into the
 * fixed-layout track record, the cover-art record and the album-art path, with FakeMedia, FakeDisk
 * and FakePictureCopier standing in for the player, the disk and the picture copier. Each test
 * builds a fresh set of fakes, calls Update, then reads Track, CoverArt and AlbumArtPath. Text
 * fields are checked both as UTF-8 and as raw bytes against a layout rebuilt offset by offset. The
 * art tests also check the exact order of the disk's lookups and whether the copier was asked. A
 * picture read the copier leaves open keeps the art pending until FinishPictureRead, and a later
 * Update drops it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakeMedia.h"
#include "plugin/TrackRecords.h"
#include "text/WideText.h"

namespace {

// Calls Utf16ToUtf8 twice: first with a null buffer to learn the byte count that sizes the string,
// then to fill it. Both sides of each text check pass through the same conversion.
std::string Narrow(const std::u16string& text) {
  std::string out(size_t(Utf16ToUtf8(text.data(), int(text.size()), nullptr, 0)), '\0');
  Utf16ToUtf8(text.data(), int(text.size()), out.data(), int(out.size()));
  return out;
}

std::u16string Repeated(char16_t unit, size_t count) {
  return std::u16string(count, unit);
}

// The record as the engine sees it, built byte by byte from the layout.
std::vector<uint8_t> ExpectedTrackBytes(int32_t year, const std::u16string& title,
                                        const std::u16string& artists, const std::u16string& album) {
  // Every byte not set below stays zero, so the memcmp against this buffer also proves that
  // padding, the unused tail of each field and the reserved area are zero.
  std::vector<uint8_t> bytes(3100, 0);
  // Writes the value in host byte order, the same order the record's own int32 fields use.
  auto put32 = [&](size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); };
  // No terminator is written: the zeroed buffer already supplies it, provided the text is at most
  // 255 units.
  auto putText = [&](size_t offset, const std::u16string& text) {
    std::memcpy(&bytes[offset], text.data(), text.size() * 2);
  };
  // Record size and header value, the same 3100 and 224 the fuzzer insists on for every input.
  put32(0, 3100);
  put32(4, 224);
  put32(12, year);
  // The fields start 512 bytes apart (540 - 28 = 512), which is 256 UTF-16 units: 255 units of
  // text plus the terminator.
  putText(28, title);
  putText(540, artists);
  // The album field ends at 1052 + 512 = 1564, where the reserved area starts; its 1536 bytes
  // reach exactly the record's end at 3100.
  putText(1052, album);
  return bytes;
}

// Reads up to the first zero unit, so it depends on the field being terminated inside the record.
std::u16string FieldText(const char16_t* field) {
  return std::u16string(field);
}

TEST(TrackRecords, TrackRecordBytesForMetadataCases) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    int32_t year;
    std::u16string title, artists, album;
  };
  // Longer than the 255-unit field, so the last 45 units must be dropped.
  const std::u16string longTitle = Repeated(u'T', 300);
  const std::u16string huge = Repeated(u'x', 10000);
  // Units 0 to 253 are 'a', and the surrogate pair's high half falls on unit 254, the last that
  // fits. Its low half would not fit, so the title ends after the 254 'a' units.
  const std::u16string cutPair = Repeated(u'a', 254) + u"\xD83C\xDFB5" + u"tail";
  // In the year cases, "2004-03-01" yields its leading 2004, and "  0x7D4" is read as hexadecimal
  // after the spaces, giving 7*256 + 13*16 + 4 = 2004. "The Band" and "the BAND" count as one
  // artist, so only Guest is joined on with " / ".
  const Case cases[] = {
      {"all fields, artists folded by ASCII case",
       {{u"Title", u"Song"},
        {u"Artist", u"The Band"},
        {u"WM/AlbumArtist", u"the BAND"},
        {u"Author", u"Guest"},
        {u"WM/Year", u"2004-03-01"},
        {u"WM/AlbumTitle", u"Album"}},
       2004,
       u"Song",
       u"The Band / Guest",
       u"Album"},
      {"year falls back to the original release year",
       {{u"WM/Year", u"unknown"}, {u"WM/OriginalReleaseYear", u"1987"}},
       1987,
       u"",
       u"",
       u""},
      {"hexadecimal and signed years", {{u"WM/Year", u"  0x7D4"}}, 2004, u"", u"", u""},
      {"only the album artist", {{u"WM/AlbumArtist", u"Solo"}}, 0, u"", u"Solo", u""},
      {"all four artists, duplicates and empties skipped",
       {{u"Artist", u"A"}, {u"WM/AlbumArtist", u""}, {u"Author", u"a"}, {u"WM/OriginalArtist", u"B"}},
       0,
       u"",
       u"A / B",
       u""},
      {"album falls back to the original album title",
       {{u"WM/AlbumTitle", u""}, {u"WM/OriginalAlbumTitle", u"First Press"}},
       0,
       u"",
       u"",
       u"First Press"},
      {"title of 300 characters is cut to 255 units",
       {{u"Title", longTitle}},
       0,
       longTitle.substr(0, 255),
       u"",
       u""},
      {"title stops at a zero unit", {{u"Title", std::u16string(u"ab\0cd", 5)}}, 0, u"ab", u"", u""},
      {"10,000-character attributes",
       {{u"Title", huge}, {u"Artist", huge}, {u"WM/AlbumTitle", huge}, {u"WM/Year", huge}},
       0,
       huge.substr(0, 255),
       huge.substr(0, 255),
       huge.substr(0, 255)},
      {"a pair cut at the limit loses its high half",
       {{u"Title", cutPair}},
       0,
       Repeated(u'a', 254),
       u"",
       u""},
      {"lone surrogates are copied unchanged into fixed fields",
       {{u"Title", u"x\xDC00y"}, {u"WM/AlbumTitle", u"\xD800"}},
       0,
       u"x\xDC00y",
       u"",
       u"\xD800"},
      {"no attributes at all", {}, 0, u"", u"", u""},
  };
  for (const Case& c : cases) {
    FakeMedia media;
    // Set returns the media, which is why the surrogate test can chain two calls.
    for (const auto& [name, value] : c.attributes) media.Set(name, value);
    FakeDisk disk;
    FakePictureCopier copier;
    TrackRecords records;
    // Every case starts from empty fakes, so nothing carries over from the case before.
    records.Update(&media, disk, copier);
    const TrackRecord& track = records.Track();
    EXPECT_EQ(track.mYear, c.year) << c.what;
    EXPECT_EQ(Narrow(FieldText(track.mTitle)), Narrow(c.title)) << c.what;
    EXPECT_EQ(Narrow(FieldText(track.mArtists)), Narrow(c.artists)) << c.what;
    EXPECT_EQ(Narrow(FieldText(track.mAlbum)), Narrow(c.album)) << c.what;
    const std::vector<uint8_t> expected = ExpectedTrackBytes(c.year, c.title, c.artists, c.album);
    // Compares the record's first 3100 bytes against the rebuilt layout, so the fields must sit at
    // exactly the offsets ExpectedTrackBytes uses.
    EXPECT_EQ(0, std::memcmp(&track, expected.data(), expected.size())) << c.what;
  }
}

// The artist and the author start with opposite lone surrogate halves. However the join and the
// cut treat them, the artists text must stop within 255 units, unit 255 must be zero, and the
// reserved area past the album must stay zero.
TEST(TrackRecords, LoneSurrogatesInJoinedArtistsStayInsideTheField) {
  FakeMedia media;
  media.Set(u"Artist", Repeated(u'\xD800', 10000)).Set(u"Author", u"\xDFFF" + Repeated(u'b', 400));
  FakeDisk disk;
  FakePictureCopier copier;
  TrackRecords records;
  records.Update(&media, disk, copier);
  const std::u16string artists = FieldText(records.Track().mArtists);
  EXPECT_LE(artists.size(), 255u);
  EXPECT_EQ(records.Track().mArtists[255], 0);
  // The reserved area spans offsets 1564 to 3100, so a zero here shows no joined text ran past the
  // fields.
  EXPECT_EQ(0, std::memcmp(records.Track().mReserved1564, std::vector<uint8_t>(1536, 0).data(), 1536));
}

// One art scenario. expectedAsked is the exact sequence of paths the disk is asked about, and
// copyAsked says whether the copier gets a single request. hasSource defaults to true, so only the
// last case turns the source URL off.
struct ArtCase {
  const char* what;
  std::u16string collectionId;
  bool hasPicture;
  std::u16string pictureUrl;
  std::string copiedTo;  // the copier's file for the picture URL; empty: it cannot copy
  bool copyAsked;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::string> expectedAsked;
  std::string expectedPath;
  bool hasSource = true;
};

// Widens byte by byte, which gives the right UTF-16 only for ASCII text like the ids and paths
// here.
std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// With a usable collection id, the search asks for AlbumArt_{id}_Large.jpg, AlbumArt_{id}.jpg and
// AlbumArt_{id}_Small.jpg, then Folder.jpg and Folder.png, all in the track's folder, and stops at
// the first file found. An id of two characters, or one holding a backslash, slash or colon, skips
// straight to the folder names.
TEST(TrackRecords, AlbumArtFromTheEmbeddedPictureOrBesideTheTrack) {
  const std::string id = "{0A1B2C3D-0000-1111-2222-333344445555}";
  const std::string folder = "C:\\Music\\Album\\";
  const std::string large = folder + "AlbumArt_" + id + "_Large.jpg";
  const std::string medium = folder + "AlbumArt_" + id + ".jpg";
  const std::string small = folder + "AlbumArt_" + id + "_Small.jpg";
  const std::string folderJpg = folder + "Folder.jpg";
  const std::string folderPng = folder + "Folder.png";
  // A URL in the player's own scheme: only these, in any letter case, go to the copier.
  const std::string embedded = "vnd.ms.wmhtml://localhost/WMP" + id + ".jpg";
  // The file the fake copier hands back when it has a copy of the URL.
  const std::string copy = "C:\\Users\\me\\Temp\\Lumatide Art 7.jpg";
  const ArtCase cases[] = {
      {"third candidate before Folder.jpg",
       Wide(id),
       false,
       u"",
       "",
       false,
       {small, folderJpg},
       {},
       {large, medium, small},
       small},
      {"first candidate wins", Wide(id), false, u"", "", false, {large, medium}, {}, {large}, large},
      {"two-character id tries only the folder names",
       u"ab",
       false,
       u"",
       "",
       false,
       {small, folderPng},
       {},
       {folderJpg, folderPng},
       folderPng},
      {"no id", u"", false, u"", "", false, {}, {}, {folderJpg, folderPng}, ""},
      {"a folder of the name does not count",
       u"",
       false,
       u"",
       "",
       false,
       {folderPng},
       {folderJpg},
       {folderJpg, folderPng},
       folderPng},
      {"an id with a backslash is not used",
       u"{AB\\CD}",
       false,
       u"",
       "",
       false,
       {},
       {},
       {folderJpg, folderPng},
       ""},
      {"an id with a slash is not used",
       u"../../x",
       false,
       u"",
       "",
       false,
       {folderJpg},
       {},
       {folderJpg},
       folderJpg},
      {"an id with a colon is not used",
       u"D:cover",
       false,
       u"",
       "",
       false,
       {},
       {},
       {folderJpg, folderPng},
       ""},
      {"the player's picture URL is copied to a file of our own",
       Wide(id),
       true,
       Wide(embedded),
       copy,
       true,
       {large},
       {},
       {},
       copy},
      {"a picture URL that cannot be copied leads to the search",
       Wide(id),
       true,
       Wide(embedded),
       "",
       true,
       {medium},
       {},
       {large, medium},
       medium},
      {"the scheme in any case",
       u"",
       true,
       u"VND.MS.WMHTML://localhost/WMP{0}.jpg",
       copy,
       true,
       {},
       {},
       {},
       copy},
      // Reading these would leave the player's process on the player's thread.
      {"http is never read",
       u"",
       true,
       u"http://server/cover.jpg",
       copy,
       false,
       {folderJpg},
       {},
       {folderJpg},
       folderJpg},
      {"ftp is never read",
       u"",
       true,
       u"ftp://server/cover.jpg",
       copy,
       false,
       {},
       {},
       {folderJpg, folderPng},
       ""},
      {"a file URL on a share is never read",
       u"",
       true,
       u"file://server/art/cover.jpg",
       copy,
       false,
       {folderPng},
       {},
       {folderJpg, folderPng},
       folderPng},
      {"a local file URL is not read either",
       u"",
       true,
       u"file:///C:/art/cover.jpg",
       copy,
       false,
       {folderJpg},
       {},
       {folderJpg},
       folderJpg},
      {"mk: is never read",
       u"",
       true,
       u"mk:@MSITStore:C:\\x.chm::/cover.jpg",
       copy,
       false,
       {folderJpg},
       {},
       {folderJpg},
       folderJpg},
      {"a scheme that only starts like the player's",
       u"",
       true,
       u"vnd.ms.wmhtmlx://localhost/a.jpg",
       copy,
       false,
       {folderJpg},
       {},
       {folderJpg},
       folderJpg},
      {"a plain path is used as it stands",
       Wide(id),
       true,
       u"C:\\art\\cover.jpg",
       "",
       false,
       {large},
       {},
       {},
       "C:\\art\\cover.jpg"},
      {"a share path is used as it stands",
       u"",
       true,
       u"\\\\server\\art\\cover.jpg",
       "",
       false,
       {},
       {},
       {},
       "\\\\server\\art\\cover.jpg"},
      {"a 4-character picture path is no picture",
       Wide(id),
       true,
       u"a.jp",
       "",
       false,
       {medium},
       {},
       {large, medium},
       medium},
      {"no source URL, no search", Wide(id), false, u"", "", false, {large}, {}, {}, "", false},
  };
  // Cases in which the copier succeeds, or the picture URL is a plain or share path, expect no
  // disk lookups: the picture decides the art without a search.
  for (const ArtCase& c : cases) {
    FakeMedia media;
    if (!c.collectionId.empty()) media.Set(u"WM/WMCollectionID", c.collectionId);
    media.mHasPicture = c.hasPicture;
    media.mPictureUrl = c.pictureUrl;
    media.mHasSource = c.hasSource;
    // Puts the track in C:\Music\Album\, the folder all the candidate paths above are built in.
    media.mSourceUrl = u"C:\\Music\\Album\\01 Song.wma";
    FakeDisk disk;
    disk.mFiles.insert(c.files.begin(), c.files.end());
    disk.mFolders.insert(c.folders.begin(), c.folders.end());
    FakePictureCopier copier;
    // The copier serves only this URL. With copiedTo empty it has no entry, and the case expects
    // the copy to fail and the search to run.
    if (!c.copiedTo.empty()) copier.mServed[c.pictureUrl] = c.copiedTo;
    TrackRecords records;
    records.Update(&media, disk, copier);
    EXPECT_EQ(disk.mAsked, c.expectedAsked) << c.what;
    EXPECT_EQ(copier.mAsked.size(), c.copyAsked ? 1u : 0u) << c.what;
    EXPECT_EQ(std::string(records.AlbumArtPath().mText), c.expectedPath) << c.what;
    const CoverArtRecord& art = records.CoverArt();
    // Without a path, the cover-art record must be all zero: kind 0 and no path string.
    if (c.expectedPath.empty()) {
      EXPECT_EQ(art.mKind, 0u) << c.what;
      EXPECT_EQ(art.mPath.Get(), nullptr) << c.what;
    } else {
      EXPECT_EQ(art.mKind, 0x46696C38u) << c.what;
      ASSERT_NE(art.mPath.Get(), nullptr) << c.what;
      // The record holds its own copy of the path text, matching AlbumArtPath.
      EXPECT_STREQ(art.mPath.Get(), c.expectedPath.c_str()) << c.what;
    }
    // The reserved word stays zero whether or not art was found.
    EXPECT_EQ(art.mReserved24, 0u) << c.what;
  }
}

// The player's picture is still being read when the update ends: the album
// art waits for the read, with the folder search's result ready behind it.
TEST(TrackRecords, APendingPictureReadDecidesTheArtWhenItEnds) {
  const std::u16string url = u"vnd.ms.wmhtml://localhost/WMP{0A1B}.jpg";
  const std::string folderJpg = "C:\\Music\\Album\\Folder.jpg";
  const std::string copy = "C:\\Temp\\Lumatide Art 7-1.jpg";
  const struct {
    const char* what;
    bool folderPicture;
    std::string readCopy;  // empty: the read failed, timed out or was aborted
    std::string expectedPath;
  } cases[] = {
      {"the read's copy wins over the folder's picture", true, copy, copy},
      {"a failed read falls back to the folder's picture", true, "", folderJpg},
      {"a failed read with no folder picture gives none", false, "", ""},
  };
  for (const auto& c : cases) {
    FakeMedia media;
    media.Set(u"Title", u"Song");
    media.mHasPicture = true;
    media.mPictureUrl = url;
    media.mHasSource = true;
    media.mSourceUrl = u"C:\\Music\\Album\\01 Song.wma";
    FakeDisk disk;
    if (c.folderPicture) disk.mFiles.insert(folderJpg);
    FakePictureCopier copier;
    // A pending URL makes the fake copier leave the read open, so Update returns before the art is
    // known.
    copier.mPending.insert(url);
    TrackRecords records;
    records.Update(&media, disk, copier);
    ASSERT_TRUE(records.ArtPending()) << c.what;
    // The text fields are filled at once, although the art is still waiting.
    EXPECT_EQ(FieldText(records.Track().mTitle), u"Song") << c.what << ": the texts do not wait";
    EXPECT_FALSE(disk.mAsked.empty()) << c.what << ": the search ran at the update";
    EXPECT_EQ(records.CoverArt().mKind, 0u) << c.what << ": nothing to send before the read ends";
    // Neither art output is set while pending, even when the folder search has found Folder.jpg.
    EXPECT_EQ(records.AlbumArtPath().mLength, 0) << c.what;

    // An empty path stands for a failed read: the art then falls back to the folder search result
    // kept from the update, or to none.
    records.FinishPictureRead(UtilStr(c.readCopy.c_str()));
    EXPECT_FALSE(records.ArtPending()) << c.what;
    EXPECT_EQ(std::string(records.AlbumArtPath().mText), c.expectedPath) << c.what;
    EXPECT_EQ(records.CoverArt().mKind, c.expectedPath.empty() ? 0u : 0x46696C38u) << c.what;

    // A second end (a late callback) changes nothing.
    records.FinishPictureRead(UtilStr(copy.c_str()));
    // The first FinishPictureRead closed the read, so this later path is ignored.
    EXPECT_EQ(std::string(records.AlbumArtPath().mText), c.expectedPath) << c.what;
  }
}

// The update without media comes while the first track's read is still open. The read that ends
// afterwards must not give the new, empty track any art.
TEST(TrackRecords, AnUpdateEndsTheArtOfTheTrackBefore) {
  FakeMedia media;
  media.mHasPicture = true;
  media.mPictureUrl = u"vnd.ms.wmhtml://localhost/WMP{0A1B}.jpg";
  FakeDisk disk;
  FakePictureCopier copier;
  copier.mPending.insert(media.mPictureUrl);
  TrackRecords records;
  records.Update(&media, disk, copier);
  ASSERT_TRUE(records.ArtPending());
  // Clears the pending read, so the later FinishPictureRead finds nothing waiting.
  records.Update(nullptr, disk, copier);
  EXPECT_FALSE(records.ArtPending());
  records.FinishPictureRead(UtilStr("C:\\Temp\\Lumatide Art 7-1.jpg"));
  EXPECT_EQ(records.AlbumArtPath().mLength, 0) << "the earlier track's read reached the new track";
  EXPECT_EQ(records.CoverArt().mKind, 0u);
}

// A plain path as the picture sets the art with no copier, so there is something for the update
// without media to clear.
TEST(TrackRecords, UpdateWithoutMediaForgetsTheTrack) {
  FakeMedia media;
  media.Set(u"Title", u"Song").Set(u"WM/Year", u"1999");
  media.mHasPicture = true;
  media.mPictureUrl = u"C:\\art\\cover.jpg";
  FakeDisk disk;
  FakePictureCopier copier;
  TrackRecords records;
  records.Update(&media, disk, copier);
  ASSERT_EQ(records.CoverArt().mKind, 0x46696C38u);
  records.Update(nullptr, disk, copier);
  // The record returns to zero everywhere except the size 3100 and the header value 224, which
  // ExpectedTrackBytes always writes.
  const std::vector<uint8_t> empty = ExpectedTrackBytes(0, u"", u"", u"");
  EXPECT_EQ(0, std::memcmp(&records.Track(), empty.data(), empty.size()));
  // Value-initialized, so it serves as the all-zero image the cover-art record must match byte for
  // byte.
  const CoverArtRecord zero{};
  EXPECT_EQ(0, std::memcmp(&records.CoverArt(), &zero, sizeof(zero)));
  EXPECT_EQ(records.AlbumArtPath().mLength, 0);
}

}  // namespace
