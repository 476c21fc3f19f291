#include "plugin/TrackRecords.h"

#include <cstring>
#include <iterator>
#include <string>

#include "files/BCFileSpec.h"
#include "plugin/FileProbe.h"
#include "plugin/MediaItem.h"
#include "plugin/PictureCopier.h"
#include "text/TextFunctions.h"

namespace {

// Tried in this order in the track's folder; "%s" is the collection id.
constexpr const char* kArtCandidates[] = {
    "AlbumArt_%s_Large.jpg", "AlbumArt_%s.jpg", "AlbumArt_%s_Small.jpg", "Folder.jpg", "Folder.png",
};
constexpr int kFirstFolderCandidate = 3;
// Collection ids this short cannot name an album-art file.
constexpr int kShortestCollectionId = 3;
constexpr int kShortestArtPath = 5;
// A collection id holding one of these could lead the search out of the
// track's folder.
constexpr char kPathCharacters[] = "\\/:";

constexpr const char16_t* kArtistAttributes[] = {u"Artist", u"WM/AlbumArtist", u"Author",
                                                 u"WM/OriginalArtist"};
constexpr char kArtistSeparator[] = " / ";

UtilStr AttributeText(MediaItem& media, const char16_t* name) {
  UtilStr text;
  std::u16string value;
  if (media.GetItemInfo(name, &value)) text.AppendWide(value.c_str());
  return text;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Copies up to the first zero unit or the field's last unit; a pair cut in
// half at the limit loses its lone high half. True when anything was copied.
bool CopyAttributeToField(MediaItem& media, const char16_t* name,
                          char16_t (&field)[TrackRecord::kFieldUnits]) {
  field[0] = 0;
  std::u16string value;
  if (!media.GetItemInfo(name, &value)) return false;
  const int limit = TrackRecord::kFieldUnits - 1;
  int count = 0;
  while (count < limit && count < static_cast<int>(value.size()) && value[count] != 0) {
    field[count] = value[count];
    ++count;
  }
  if (count == limit && count < static_cast<int>(value.size()) && IsHighSurrogate(field[count - 1])) --count;
  field[count] = 0;
  return count > 0;
}

bool IsSchemeLetter(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
}

// A scheme of two or more characters before the colon: "C:" is a drive.
bool IsUrl(const std::u16string& text) {
  if (text.empty() || !IsSchemeLetter(text[0])) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u':') return i >= 2;
    const bool schemeUnit = IsSchemeLetter(unit) || (unit >= u'0' && unit <= u'9') || unit == u'+' ||
                            unit == u'-' || unit == u'.';
    if (!schemeUnit) return false;
  }
  return false;
}

// The player serves its embedded pictures from inside its own process under
// this scheme. Reading any other would reach out to the network, or hand the
// user's credentials to a host, on the player's thread.
bool IsPlayerPictureUrl(const std::u16string& text) {
  constexpr char16_t kScheme[] = u"vnd.ms.wmhtml:";
  constexpr size_t kSchemeLength = std::size(kScheme) - 1;
  if (text.size() < kSchemeLength) return false;
  for (size_t i = 0; i < kSchemeLength; ++i) {
    char16_t unit = text[i];
    if (unit >= u'A' && unit <= u'Z') unit = char16_t(unit - u'A' + u'a');
    if (unit != kScheme[i]) return false;
  }
  return true;
}

bool CanNameArtFile(const UtilStr& collectionId) {
  if (collectionId.mLength < kShortestCollectionId) return false;
  for (int i = 0; i < collectionId.mLength; ++i) {
    if (std::strchr(kPathCharacters, collectionId.mText[i]) != nullptr) return false;
  }
  return true;
}

}  // namespace

TrackRecords::TrackRecords() {
  Clear();
}

void TrackRecords::Clear() {
  std::memset(&mTrackRecord, 0, sizeof(mTrackRecord));
  mTrackRecord.mRecordSize = TrackRecord::kRecordSize;
  mTrackRecord.mHeaderValue = TrackRecord::kHeaderValue;
  mAlbumArtPath.Clear();
  std::memset(&mAlbumArtRecord, 0, sizeof(mAlbumArtRecord));
  mArtPending = false;
  mFolderArtPath.Clear();
}

void TrackRecords::SetAlbumArt(const UtilStr& path) {
  if (path.mLength < kShortestArtPath) {
    mAlbumArtPath.Clear();
    std::memset(&mAlbumArtRecord, 0, sizeof(mAlbumArtRecord));
    return;
  }
  mAlbumArtPath.Assign(path.mText, path.mLength);
  mAlbumArtRecord.mKind = CoverArtRecord::kUtf8File;
  mAlbumArtRecord.mPath.Set(mAlbumArtPath.mText);
}

void TrackRecords::Update(MediaItem* media, FileProbe& probe, PictureCopier& copier) {
  Clear();
  if (media == nullptr) return;

  TakeEmbeddedPicture(*media, copier);
  if (mAlbumArtPath.mLength == 0) {
    const UtilStr beside = FindAlbumArtBeside(*media, probe);
    if (mArtPending)
      mFolderArtPath = beside;
    else
      SetAlbumArt(beside);
  }
  FillTexts(*media);
}

void TrackRecords::FinishPictureRead(const UtilStr& copy) {
  if (!mArtPending) return;
  mArtPending = false;
  SetAlbumArt(copy.mLength >= kShortestArtPath ? copy : mFolderArtPath);
  mFolderArtPath.Clear();
}

void TrackRecords::TakeEmbeddedPicture(MediaItem& media, PictureCopier& copier) {
  std::u16string pictureUrl;
  if (!media.GetPictureUrl(&pictureUrl)) return;
  UtilStr path;
  // No engine could open the player's picture URL as a file; a URL of any
  // other scheme is left for the folder search.
  if (IsUrl(pictureUrl)) {
    if (!IsPlayerPictureUrl(pictureUrl)) return;
    switch (copier.CopyToFile(pictureUrl.c_str(), &path)) {
      case PictureCopier::Copy::kNone:
        return;
      case PictureCopier::Copy::kPending:
        mArtPending = true;
        return;
      case PictureCopier::Copy::kDone:
        break;
    }
  } else {
    path.AppendWide(pictureUrl.c_str());
  }
  SetAlbumArt(path);
}

UtilStr TrackRecords::FindAlbumArtBeside(MediaItem& media, FileProbe& probe) {
  const UtilStr collectionId = AttributeText(media, u"WM/WMCollectionID");
  std::u16string sourceUrl;
  UtilStr path;
  if (!media.GetSourceUrl(&sourceUrl)) return path;

  BCFileSpec track;
  track.SetWidePath(sourceUrl.c_str());
  // The record outlives the current folder, and the engine may not resolve a long path.
  track.QualifyWithCurrentFolder();
  const int first = CanNameArtFile(collectionId) ? 0 : kFirstFolderCandidate;
  for (int i = first; i < static_cast<int>(std::size(kArtCandidates)); ++i) {
    UtilStr name;
    if (i < kFirstFolderCandidate)
      name.AppendFormat(kArtCandidates[i], collectionId.mText);
    else
      name.Assign(kArtCandidates[i]);
    // Every candidate sits beside the track, whatever the one before named.
    BCFileSpec candidate(track);
    if (!candidate.SetName(name, false)) break;
    if (probe.Exists(candidate) == ExistsFile) {
      if (candidate.GetPath(&path) != 0) path.Clear();
      break;
    }
  }
  return path;
}

void TrackRecords::FillTexts(MediaItem& media) {
  CopyAttributeToField(media, u"Title", mTrackRecord.mTitle);

  UtilStr year = AttributeText(media, u"WM/Year");
  mTrackRecord.mYear = ParseInt32(year.mText, year.mLength);
  if (mTrackRecord.mYear == 0) {
    year = AttributeText(media, u"WM/OriginalReleaseYear");
    mTrackRecord.mYear = ParseInt32(year.mText, year.mLength);
  }

  UtilStr artists[std::size(kArtistAttributes)];
  int collected = 0;
  UtilStr joined;
  for (const char16_t* attribute : kArtistAttributes) {
    UtilStr artist = AttributeText(media, attribute);
    if (artist.mLength == 0) continue;
    bool seen = false;
    for (int i = 0; i < collected && !seen; ++i) {
      seen = CompareText(artists[i].mText, artists[i].mLength, artist.mText, artist.mLength, false) == 0;
    }
    if (seen) continue;
    if (collected > 0) joined.Append(kArtistSeparator);
    joined.Append(artist.mText, artist.mLength);
    artists[collected++] = artist;
  }
  joined.CopyOutWide(mTrackRecord.mArtists, sizeof(mTrackRecord.mArtists));

  if (!CopyAttributeToField(media, u"WM/AlbumTitle", mTrackRecord.mAlbum)) {
    CopyAttributeToField(media, u"WM/OriginalAlbumTitle", mTrackRecord.mAlbum);
  }
}
