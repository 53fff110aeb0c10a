/*
 * Builds and runs a modal picker over the given address lists: a combo box chooses a list, the
 * list widget shows that list's entries, and the To button or a double-click copies the selected
 * entry into a read-only field and into the captured result. The fill and pick lambdas share the
 * dialog's widgets and the chosen pointer, all of which live on this function's stack until exec
 * returns. OK closes only once an entry is chosen when forceResolution is set. Otherwise it closes
 * even with nothing chosen, and cancelling gives null.
 */
#include "platform/mapikit/AddressBookDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace mapikit {

AddressEntryPtr runAddressBookDialog(const AddressBookCall& call, const AddressBookContent& lists)
{
    // Without a widget application no window can be shown, so the call answers as if it had been
    // cancelled.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;

    // The dialog lives on the stack and every widget below is parented to it, so all of them are
    // destroyed when the function returns.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgAddressBook"));
    dialog.setWindowTitle(call.title.isEmpty() ? QStringLiteral("Address Book") : call.title);
    auto* layout = new QVBoxLayout(&dialog);

    auto* listChoice = new QComboBox(&dialog);
    listChoice->setObjectName(QStringLiteral("cmbAddressList"));
    // Combo indices match positions in lists, which fill and pick rely on to index lists directly.
    for (const auto& l : lists)
        listChoice->addItem(l.first);
    layout->addWidget(listChoice);

    auto* entries = new QListWidget(&dialog);
    entries->setObjectName(QStringLiteral("lstEntries"));
    layout->addWidget(entries);

    auto* toRow = new QHBoxLayout;
    auto* toButton = new QPushButton(call.toLabel.isEmpty() ? QStringLiteral("To ->") : call.toLabel, &dialog);
    auto* toText = new QLineEdit(&dialog);
    toText->setReadOnly(true);
    toRow->addWidget(toButton);
    toRow->addWidget(toText);
    layout->addLayout(toRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);

    AddressEntryPtr chosen;
    // Rebuilds the rows for one list in that list's order, so row r is entry r when pick reads it;
    // an index out of range (-1 when lists is empty) leaves the widget empty.
    auto fill = [&](int index) {
        entries->clear();
        if (index < 0 || index >= static_cast<int>(lists.size()))
            return;
        for (const auto& e : lists[static_cast<size_t>(index)].second) {
            auto* row = new QListWidgetItem(e->Name() + QStringLiteral("  <") +
                                            (e->data().smtpAddress.isEmpty() ? e->Address() : e->data().smtpAddress) +
                                            QLatin1Char('>'));
            entries->addItem(row);
        }
    };
    // With no list, no selected row (row -1) or an index past either vector, the previous choice
    // is kept unchanged.
    auto pick = [&] {
        const int l = listChoice->currentIndex();
        const int r = entries->currentRow();
        if (l < 0 || r < 0 || l >= static_cast<int>(lists.size()))
            return;
        const auto& list = lists[static_cast<size_t>(l)].second;
        if (r >= static_cast<int>(list.size()))
            return;
        chosen = list[static_cast<size_t>(r)];
        toText->setText(chosen->Name());
    };
    // Connected only after the combo was filled, so adding the items did not fill the entries; the
    // explicit fill below does the first one.
    QObject::connect(listChoice, &QComboBox::currentIndexChanged, &dialog, fill);
    QObject::connect(toButton, &QPushButton::clicked, &dialog, pick);
    QObject::connect(entries, &QListWidget::itemDoubleClicked, &dialog, [&] { pick(); });
    // If nothing was picked yet, OK first takes the current selection. With forceResolution set
    // and still nothing chosen, the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!chosen)
            pick();
        if (chosen || !call.forceResolution)
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    fill(listChoice->currentIndex());

    // Any close other than accept (Cancel, closing the window) returns null, even if an entry had
    // been picked.
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return chosen;
}

}  // namespace mapikit
