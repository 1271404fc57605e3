#pragma once
// Finding a byte string in text that comes in pieces, in time linear in the
// text whatever the text and the needle (Knuth–Morris–Pratt): a repetitive
// log and a long needle cost no more than any other. Where nothing of the
// needle is matched yet, memchr skips to its first byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstring>

namespace logdoc {

class StreamMatcher {
public:
    explicit StreamMatcher(QByteArray needle);

    qsizetype Size() const { return needle_.size(); }
    QByteArrayView Needle() const { return needle_; }
    // Forgets what the text before matched: the next piece starts a text.
    void Restart() { matched_ = 0; }
    // Goes on with the next piece of the text; calls onMatch(end), `end`
    // being the offset in `piece` just past a match, for each match in turn
    // while it returns true. False when onMatch stopped it.
    template <class OnMatch>
    bool Feed(QByteArrayView piece, OnMatch&& onMatch);

private:
    QByteArray needle_;
    QList<qsizetype> border_;  // per prefix length: its longest proper border
    qsizetype matched_ = 0;    // how much of the needle the text ends with
};

template <class OnMatch>
bool StreamMatcher::Feed(QByteArrayView piece, OnMatch&& onMatch)
{
    const qsizetype size = needle_.size();
    if (size == 0)
        return true;
    const char* text = piece.data();
    const char* needle = needle_.constData();
    const qsizetype* border = border_.constData();
    const qsizetype length = piece.size();
    for (qsizetype i = 0; i < length; ++i) {
        // Nothing matched yet: on to the next first byte of the needle that
        // the needle's second byte follows. Where another follows, no match
        // starts, and none is under way after it unless it is a first byte,
        // which the next look finds.
        while (matched_ == 0) {
            const void* first = std::memchr(text + i, needle[0], size_t(length - i));
            if (!first)
                return true;
            i = static_cast<const char*>(first) - text;
            if (size < 2 || i + 1 >= length || text[i + 1] == needle[1])
                break;
            ++i;
        }
        while (matched_ > 0 && text[i] != needle[matched_])
            matched_ = border[matched_];
        if (text[i] == needle[matched_])
            ++matched_;
        if (matched_ == size) {
            matched_ = border[size];
            if (!onMatch(i + 1))
                return false;
        }
    }
    return true;
}

}  // namespace logdoc
