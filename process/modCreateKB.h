#pragma once
// A closed ticket as a knowledge-base article: a post of the class
// "IPM.Post.HelpdeskKBArticle" in the folder named by the other setting
// "KBPath" (asked for on first use), with the ticket's subject, problem
// type and category, HTML description and attachments. The article is
// shown, not saved.
#include "platform/outlook/Outlook.h"

#include <QString>
#include <memory>

namespace storage {
class cTicket;
}

namespace process {

inline const QString kKBArticleClass = QStringLiteral("IPM.Post.HelpdeskKBArticle");
// A "KBPath" shorter than this counts as not set.
constexpr int kShortestKBPath = 10;

// ouiItem: the ticket post; objTicket: the record read from it. Every step
// ignores its errors.
void subCreateKBArticle(const outlook::ItemPtr& ouiItem, const std::shared_ptr<storage::cTicket>& objTicket);
// Any folder the user picked will do.
bool fncCheckKBFolder(const outlook::FolderPtr& ouiFolder);

}  // namespace process
