/*
 * Prepares the table that lets Feed fall back after a mismatch without rereading text: for "abab",
 * border_ becomes 0, 0, 0, 1, 2.
 */
#include "log/StreamMatcher.h"

#include <cstring>

namespace logdoc {

StreamMatcher::StreamMatcher(QByteArray needle)
    : needle_(std::move(needle)), border_(needle_.size() + 1, 0)
{
    for (qsizetype i = 1, k = 0; i < needle_.size(); ++i) {
        while (k > 0 && needle_[i] != needle_[k])
            k = border_[k];
        if (needle_[i] == needle_[k])
            ++k;
        border_[i + 1] = k;
    }
}

}  // namespace logdoc
