#pragma once
// Finding text in the log: as shown (hex pairs and timestamps included when
// on, ASCII letters in either case), or bytes given as hex pairs in what
// each line holds. From a place, forwards or backwards, wrapping at the
// ends: the start line from the start place, then every other line, then
// the start line whole, for a match on the far side of the start.
//
// Text as shown that is hex pairs ("0d 0a"), in a line shown as hex pairs,
// is looked for in the line's bytes: the pairs are a function of the bytes,
// and reading the bytes (a third of the text) skips ahead on the needle's
// first byte where the text's first character stands nearly everywhere.
// Only the time prefix, and the pairs a match starting in it reaches, is
// read as text.
//
// Lines searched whole are first ruled out, where they can be, from their
// stored bytes alone (LineFilter): most lines of a large log hold no match,
// and reading their bytes costs a fraction of making their text.
//
// A search goes in steps of bounded time, so a caller on the GUI thread
// keeps its event loop turning and can drop the search at any step; its
// time is linear in the log's size whatever the text (StreamMatcher.h).
// It reads the lines there were when it began; lines added meanwhile are
// not searched. The log must not be emptied or shown otherwise while a
// search over it lives.
#include "log/LogDocument.h"
#include "log/LogPlace.h"
#include "log/StreamMatcher.h"

#include <QString>
#include <functional>
#include <optional>

namespace logdoc {

struct LogMatch {
    LogPlace from;
    LogPlace to;
};

class LogSearch {
public:
    // What to look for in the log, from what the user typed: the bytes the
    // text stands for (case-folded) or that its hex pairs write. None for
    // no text or hex pairs that do not read.
    static std::optional<QByteArray> Needle(const QString& text, bool hexBytes);

    LogSearch(const LogDocument& log, QByteArray needle, bool hexBytes, bool backwards, LogPlace start);

    // Searches on for about `budgetMs` (to the end when negative); true once
    // the search is over.
    bool Step(qint64 budgetMs);
    bool Done() const { return done_; }
    // The match found, once done; none when there is none.
    const std::optional<LogMatch>& Match() const { return match_; }
    // How much of the log was read, 0 to 1.
    double Progress() const;

private:
    // Reads the next piece of the current line; false when the line is over
    // (or holds the match).
    bool ReadPiece();
    // What tells, from a line's stored bytes, that it holds no match.
    enum class LineFilter {
        None,     // nothing: the line is read as shown
        Bytes,    // the needle's bytes are looked for in the line's
        Pairs,    // the bytes the needle's hex pairs stand for, in a line shown as hex pairs
        Text,     // the needle in the bytes, case-folded: a line shown as itself
        Spelled,  // the same, where a match can only lie among bytes shown as themselves
    };
    void ChooseFilters();
    qsizetype LineOf(qsizetype k) const;
    // False only where the line, searched whole, cannot hold a match.
    bool MayHold(qsizetype line);
    bool HoldsInBytes(LineFilter filter, QByteArrayView bytes);
    // Whether lines under `filter` are ruled out by one search over the
    // bytes the store keeps one after another, and, so, whether `bytes`
    // (of line `line`) hold no match.
    bool ByRuns(LineFilter filter) const;
    bool ClearInRun(qsizetype line, QByteArrayView bytes);
    bool BeginsInPrefix(qsizetype line) const;
    // Passes over the lines after the current one that cannot hold a match,
    // up to about a clock's worth of bytes.
    void SkipLines();
    // A match at `begin` in the line's text: true to look on.
    bool Take(qint64 begin);
    void BeginLine();
    void EndLine();
    qint64 LineLength() const;

    const LogDocument& log_;
    StreamMatcher matcher_;
    std::optional<StreamMatcher> pairs_;  // the needle's bytes, when it is hex pairs as shown
    const bool hexBytes_;
    const bool backwards_;
    const LogPlace start_;
    const qsizetype count_;
    LineFilter receivedFilter_ = LineFilter::None;
    LineFilter writtenFilter_ = LineFilter::None;
    bool prefixes_ = false;   // lines begin with their time: a match may begin there
    // The needle's bytes where lines are ruled out by runs, and the stretch
    // of a run last searched that holds neither them nor (where it shows as
    // nothing) a NUL.
    std::optional<std::boyer_moore_horspool_searcher<const char*>> runSearcher_;
    const char* clearFrom_ = nullptr;
    const char* clearTo_ = nullptr;
    bool foldBytes_ = false;  // the needle has letters: the bytes are case-folded to compare

    qsizetype k_ = 0;            // lines begun, less one
    qsizetype line_ = 0;         // the line being read
    qint64 from_ = 0;            // a match starts at or after this (before it, backwards)
    bool byPairs_ = false;       // this line is read as bytes for pairs_
    qint64 prefix_ = 0;          // the time prefix's length, in this line
    qint64 units_ = 0;           // the line's units (bytes) to read
    qint64 at_ = 0;              // the next of them
    qint64 offset_ = 0;          // where the next piece begins in what is read
    std::optional<qint64> found_;  // where a match in this line begins, in its text
    qint64 skipped_ = 0;         // bytes of lines passed over, not yet counted as work
    QByteArray piece_;           // one block for every piece
    std::optional<ShownLine> shown_;  // the line being read
    std::optional<LogMatch> match_;
    bool done_ = false;
};

}  // namespace logdoc
