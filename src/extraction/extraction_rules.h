#pragma once

#include "beans/content_item.h"
#include "beans/media.h"
#include "constants/cons.h"

#include <QList>
#include <QString>

// The text rules of link extraction and the checks every extraction result
// passes where it enters.
namespace ExtractionRules {

// How a pasted link text is split: the first link rule marks links, then
// "#" and the characters up to the next blank mark tags.
const QList<RuleBean>& patternsVideo();

// The link a pasted text is compared by for a running duplicate: the last
// match of the first link rule, else of the second; "" when neither finds one.
QString linkOf(const QString& text);

// A link of an extracted note's text that may stay a link: http or https by
// its parsed scheme, with a host. A link without a scheme ("www.x.cn") is
// read as https, as the browser opener reads it.
bool isWebLink(const QString& link);
// An address of an extracted file: an absolute http or https address with a host.
bool isWebAddress(const QString& address);

// The extracted text as the note keeps it: an item whose link fails
// isWebLink turns into plain text (its words stay, the link goes).
QList<ContentItem> safeContent(QList<ContentItem> content);

// An extracted attachment: its address is the resource's link when that is
// a web address, else none; an address of its own that is not one goes too,
// and the fields that name files of this machine are cleared.
Media safeAttachment(Media attachment, const QString& link);

}  // namespace ExtractionRules
