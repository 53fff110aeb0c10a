#pragma once
// The list pages: problem types, responsible persons, callers and the
// one-column page of the caller categories and the statuses. They have no
// controls of their own: each sets up the settings window's shared list
// grid, writes its list into it and reads it back (sorted by column A, rows
// with an empty column A dropped) into the settings object.
#include "settings/SettingsPage.h"

namespace settings {

class uscProblemTypes : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscProblemTypes(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
};

class uscResponsibles : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscResponsibles(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
};

class uscCallers : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscCallers(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
};

// Edits frmSettings.objSimpleList: the caller categories or the statuses,
// whichever tab was selected last.
class uscSimpleList : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscSimpleList(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;
};

}  // namespace settings
