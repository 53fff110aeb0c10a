#pragma once
// Published forms with pages. A form definition file describes one message
// class: its user properties (name, type, default) and its pages, each page a
// set of named controls of the Forms 2.0 kinds (ComboBox, TextBox, Label,
// Image, CommandButton, CheckBox, MultiPage with its pages, DTPicker) with
// caption, geometry in points, and the user property the control is bound
// to. The file is XML:
//
//   <form messageClass="IPM.Post.Example" displayName="Example">
//     <property name="Ticket ID" type="text" default=""/>   (text, number, datetime, yesno)
//     <page name="Page 1">
//       <control name="cmbType" kind="ComboBox" left="8" top="8" width="120" height="18"
//                bind="Problem Type" caption="" visible="true" enabled="true" style="dropdown">
//         <item>First entry</item>                          (list entries of a box)
//       </control>
//       <control name="mpgTabs" kind="MultiPage" ...>
//         <tab caption="Work log" visible="true"/>
//       </control>
//     </page>
//   </form>
//
// Publishing puts the definition into the profile: items of the class carry
// the user properties from creation, and every inspector showing such an
// item has the form's pages (ModifiedFormPages, see FormPages.h).
#include "platform/vb/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace office {

struct FormPropertyDef {
    QString name;
    int type = 1;  // 1 text, 3 number, 5 date/time, 6 yes/no
    vb::Variant defaultValue;
};

struct FormTabDef {
    QString caption;
    bool visible = true;
};

struct FormControlDef {
    QString name;
    QString kind;  // ComboBox, TextBox, Label, Image, CommandButton, CheckBox, MultiPage, DTPicker
    QString caption;
    double left = 0, top = 0, width = 0, height = 0;  // points
    QString boundProperty;  // user property the control shows and edits (empty: none)
    bool visible = true;
    bool enabled = true;
    bool multiLine = false;  // text boxes
    bool locked = false;     // text boxes: read-only
    bool listOnly = false;   // combo boxes: style="list" takes only entries of the list
    QString picture;         // images and buttons: a picture name of the host
    QStringList items;       // list entries of a ComboBox
    std::vector<FormTabDef> tabs;  // pages of a MultiPage
};

struct FormPageDef {
    QString name;
    std::vector<FormControlDef> controls;
    const FormControlDef* find(const QString& controlName) const;  // name without case
};

struct FormDef {
    QString messageClass;
    QString displayName;
    std::vector<FormPropertyDef> properties;
    std::vector<FormPageDef> pages;
    const FormPageDef* page(const QString& name) const;  // name without case
};

// The kinds a definition may use.
QStringList controlKinds();

// Reads a definition. A file that cannot be read, is not well-formed, names
// no message class, or uses an unknown kind or property type raises
// 0x80070057 with a text that says what and where.
FormDef parseFormDefinition(const QByteArray& xml, const QString& fileName = {});
FormDef readFormFile(const QString& path);
QByteArray formDefinitionXml(const FormDef& form);

// Publishes into a profile (empty: the current profile folder). folderPath
// names the folder the form is published in (recorded; the form serves the
// whole profile as in the client's organisational library).
void publishForm(const QString& profile, const FormDef& form, const QString& folderPath = {});
void publishFormFile(const QString& profile, const QString& path, const QString& folderPath = {});
// The published definition of a message class (without case); none when the
// class has no published form.
std::optional<FormDef> publishedForm(const QString& profile, const QString& messageClass);
void unpublishForm(const QString& profile, const QString& messageClass);
// Every form published in the profile with pages, by message class.
std::vector<FormDef> publishedForms(const QString& profile);

// The ticket form shipped with the system ("QuillonForm.fdm").
FormDef ticketForm();
QByteArray ticketFormBytes();
// Publishes the shipped ticket form (its user properties and its pages)
// into a profile (empty: the current profile folder).
void publishTicketForm(const QString& profile = {});
// A new profile (outlook::store::createProfile) with the ticket form and its
// pages published, as "mailhost profile create" makes it; publicStore: the
// file of a team's public store it joins (see ProfileOptions).
void createProfile(const QString& profile, const QString& userName, const QString& address, int version = 12,
                   const QString& publicStore = {});
inline constexpr const char* kTicketMessageClass = "IPM.Post.HelpDesk.Ticket.8";
inline constexpr const char* kTicketPageName = "HelpDesk Item";

}  // namespace office
