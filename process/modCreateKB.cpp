// subCreateKBArticle and fncCheckKBFolder: the knowledge-base article of a
// closed ticket.
#include "process/modCreateKB.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Messages.h"
#include "foundation/OutlookCode.h"
#include "foundation/Phrases.h"
#include "platform/ui/MsgBox.h"
#include "process/Form.h"
#include "process/Nothing.h"
#include "process/modCreateTicket.h"
#include "storage/Database.h"
#include "storage/Settings.h"
#include "storage/Ticket.h"

namespace process {

using foundation::objOutlook;

bool fncCheckKBFolder(const outlook::FolderPtr& /*ouiFolder*/) { return true; }

void subCreateKBArticle(const outlook::ItemPtr& ouiItem, const std::shared_ptr<storage::cTicket>& objTicket)
{
    using namespace foundation;
    const QString kCrLf = QStringLiteral("\r\n");
    auto kbPath = [] { return storage::objSettings->OtherSettings->GetValue(QStringLiteral("KBPath"), 8).toString(); };
    while (kbPath().length() < kShortestKBPath) {
        if (fncAskOKCancel(objOutlook, LNGKBFIRSTTIME1 + kCrLf + LNGKBFIRSTTIME2 + kCrLf + LNGKBFIRSTTIME3) != ui::vbOK)
            return;
        bool stored = false;
        vb::ignoreErrors([&] {
            const outlook::FolderPtr picked = fncPickFolder();
            if (!picked || !fncCheckKBFolder(picked))
                return;
            const QString path = fncGetFolderPath(picked, objNameSpace);
            // Only this setting changes: what others saved meanwhile stays.
            subSaveSettingsChange([&] { storage::objSettings->OtherSettings->SetValue(QStringLiteral("KBPath"), path); });
            stored = true;
        });
        vb::clearLastIgnoredError();
        // A picked folder is taken whatever the length of its path.
        if (stored)
            break;
    }

    outlook::FolderPtr ouiKBFolder;
    vb::ignoreErrors([&] { ouiKBFolder = fncGetFolderFromPath(kbPath()); });
    if (!ouiKBFolder) {
        subShowMessage(objOutlook, LNGUNABLETOFINDKB + kCrLf + vb::lastIgnoredError().description());
        vb::clearLastIgnoredError();
        return;
    }
    outlook::ItemPtr ouiArticle;
    vb::ignoreErrors([&] { ouiArticle = ouiKBFolder->Items()->Add(kKBArticleClass); });
    auto post = [&] {
        const auto article = vb::objectAs<outlook::PostItem>(must(ouiArticle));
        if (!article)
            vb::raiseError(vb::err::NoSuchMember);
        return article;
    };
    vb::ignoreErrors([&] { subCopyAttachements(ouiItem, must(ouiArticle)); });
    vb::ignoreErrors([&] { must(ouiArticle)->SetSubject(objTicket->Subject); });
    // Quiet: a property the article's form will not take is skipped, never
    // reported (which would end the process in the middle of a close).
    vb::ignoreErrors([&] {
        subSetOutlookValue(must(ouiArticle), QStringLiteral("Problem Category"),
                           must(objTicket->ProblemType)->ProblemCategory, vbString, true);
    });
    vb::ignoreErrors([&] {
        subSetOutlookValue(must(ouiArticle), QStringLiteral("Problem Type"),
                           must(objTicket->ProblemType)->ProblemDescription, vbString, true);
    });
    int16_t version = 0;
    vb::ignoreErrors([&] { version = fncGetOutlookVersion(); });
    if (version >= 10)
        vb::ignoreErrors([&] { post()->SetBodyFormat(outlook::olFormatHTML); });
    vb::ignoreErrors([&] { post()->SetHTMLBody(objTicket->HTMLDescription); });
    if (version >= 10) {
        // Through rich text and back, so the client lays the body out anew.
        vb::ignoreErrors([&] { post()->SetBodyFormat(outlook::olFormatRichText); });
        vb::ignoreErrors([&] { post()->SetBodyFormat(outlook::olFormatHTML); });
    }
    vb::ignoreErrors([&] { must(ouiArticle)->Display(); });
    vb::clearLastIgnoredError();
}

}  // namespace process
