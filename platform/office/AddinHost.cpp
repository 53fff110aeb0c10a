// Loading the client's add-ins and serving their ribbons.
#include "platform/office/AddinHost.h"
#include "platform/outlook/UserScript.h"
#include "platform/com/Com.h"
#include "platform/office/detail/OfficeSession.h"
#include "platform/vb/LateBinding.h"
#include "platform/win/Registry.h"

#include <QXmlStreamReader>
#include <map>

namespace office {

// ---- Ribbon objects -------------------------------------------------------------------------

namespace {
using enum vb::CallType;
// Id, Tag and Context are served as property gets that take no arguments; Context hands back the
// window object the control was built with.
const vb::Member<IRibbonControl> kRibbonControlMembers[] = {
    {"Id", Get, 0, 0, [](IRibbonControl& c, const vb::Args&) { return c.Id(); }},
    {"Tag", Get, 0, 0, [](IRibbonControl& c, const vb::Args&) { return c.Tag(); }},
    {"Context", Get, 0, 0, [](IRibbonControl& c, const vb::Args&) { return vb::Variant(c.Context()); }},
};
}  // namespace

vb::Variant IRibbonControl::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kRibbonControlMembers, member, type, args);
}

namespace {
using enum vb::CallType;
// Invalidate takes no arguments; InvalidateControl takes exactly one, read as text and stored as
// the control id.
const vb::Member<IRibbonUI> kRibbonUiMembers[] = {
    {"Invalidate", Method, 0, 0, [](IRibbonUI& r, const vb::Args&) { r.Invalidate(); }},
    {"InvalidateControl", Method, 1, 1, [](IRibbonUI& r, const vb::Args& x) { r.InvalidateControl(x[0].toString()); }},
};
}  // namespace

vb::Variant IRibbonUI::invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args)
{
    return vb::invokeMember(*this, kRibbonUiMembers, member, type, args);
}

// Nothing is removed here, despite the name: once Invalidate has been called the answer stays true
// for every id, and an id passed to InvalidateControl stays listed.
bool IRibbonUI::takeInvalid(const QString& id)
{
    if (m_invalidAll)
        return true;
    return std::find(m_invalid.begin(), m_invalid.end(), id) != m_invalid.end();
}

// ---- Custom UI XML ----------------------------------------------------------------------------

CustomUiDef parseCustomUi(const QString& xml)
{
    // The walk keeps pointers to the tab and group opened last; they point into the vectors of ui,
    // and each is re-taken from back() right after its push.
    CustomUiDef ui;
    QXmlStreamReader r(xml);
    RibbonTabDef* tab = nullptr;
    RibbonGroupDef* group = nullptr;
    bool sawRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        // Only start elements are handled. Closing tags do not reset the current tab or group, so
        // a control that appears after a group's end tag still joins the last group opened.
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        // Yields the attribute's text, or an empty string when the element lacks it.
        auto at = [&](const char* n) { return a.value(QLatin1String(n)).toString(); };
        const QString n = r.name().toString();
        // Names are matched on the local name and case-sensitively. Elements before the first
        // group, such as ribbon and tabs, match nothing and are ignored.
        if (n == QLatin1String("customUI")) {
            sawRoot = true;
            ui.onLoad = at("onLoad");
            ui.loadImage = at("loadImage");
        } else if (n == QLatin1String("tab")) {
            ui.tabs.push_back({at("id"), at("idMso"), at("label"), {}});
            tab = &ui.tabs.back();
            // A new tab starts with no group, so controls before its first group are dropped
            // rather than added to the previous tab's group.
            group = nullptr;
        } else if (n == QLatin1String("group")) {
            // A group outside any tab is skipped, and so are the controls under it until a group
            // inside a tab opens.
            if (!tab)
                continue;
            tab->groups.push_back({at("id"), at("idMso"), at("label"), at("insertAfterMso"), at("insertBeforeMso"), {}});
            group = &tab->groups.back();
        } else if (group) {
            RibbonControlDef c;
            c.kind = n;
            c.id = at("id");
            c.idMso = at("idMso");
            c.tag = at("tag");
            c.label = at("label");
            c.getLabel = at("getLabel");
            c.screentip = at("screentip");
            c.getScreentip = at("getScreentip");
            c.supertip = at("supertip");
            c.image = at("image");
            c.imageMso = at("imageMso");
            c.getImage = at("getImage");
            c.size = at("size");
            c.onAction = at("onAction");
            c.getPressed = at("getPressed");
            c.getEnabled = at("getEnabled");
            c.getVisible = at("getVisible");
            group->controls.push_back(c);
        }
    }
    // Malformed XML raises InvalidArgument, naming the reader's line and message.
    if (r.hasError())
        vb::raiseError(vb::err::InvalidArgument,
                       QStringLiteral("The custom UI XML is not valid (line %1): %2").arg(r.lineNumber()).arg(r.errorString()));
    // Empty or whitespace-only XML yields an empty definition. Non-empty XML without a customUI
    // element raises.
    if (!sawRoot && !xml.trimmed().isEmpty())
        vb::raiseError(vb::err::InvalidArgument, QStringLiteral("The custom UI XML has no customUI element."));
    return ui;
}

// Example: message class " ipm.post.x" trims and uppercases to "IPM.POST.X", giving "Post". An
// item with no entry id gives "Microsoft.Outlook.Post.Compose". IPM.NOTE and any unmatched class
// fall back to "Mail".
QString ribbonIdFor(const outlook::InspectorPtr& inspector)
{
    if (!inspector)
        vb::raiseError(vb::err::ObjectNotSet);
    auto item = inspector->CurrentItem();
    const QString cls = item->MessageClass().trimmed().toUpper();
    QString kind = QStringLiteral("Mail");
    if (cls.startsWith(QLatin1String("IPM.POST")))
        kind = QStringLiteral("Post");
    else if (cls.startsWith(QLatin1String("IPM.TASK")))
        kind = QStringLiteral("Task");
    else if (cls.startsWith(QLatin1String("IPM.CONTACT")))
        kind = QStringLiteral("Contact");
    else if (cls.startsWith(QLatin1String("IPM.APPOINTMENT")))
        kind = QStringLiteral("Appointment");
    // Compose when the item has never been saved (empty entry id) or when isUnsentMail says so;
    // otherwise Read.
    const bool compose = item->EntryID().isEmpty() || outlook::user::isUnsentMail(item);
    return QStringLiteral("Microsoft.Outlook.%1.%2").arg(kind, compose ? QStringLiteral("Compose") : QStringLiteral("Read"));
}

// ---- The host ------------------------------------------------------------------------------------

struct AddinHost::Impl {
    // uiCache and parsed are keyed by lower-cased ProgID plus the ribbon ID as given. uiCache also
    // keeps empty answers, so GetCustomUI is asked once per pair. parsed holds only XML that
    // parsed.
    outlook::ApplicationPtr app;
    std::vector<Addin> addins;
    std::map<std::pair<QString, QString>, QString> uiCache;   // (ProgID, ribbon ID) -> XML
    std::map<std::pair<QString, QString>, CustomUiDef> parsed;
    std::map<QString, int> calls;                              // ribbon ID -> GetCustomUI calls
    // One ribbon object per add-in, so onLoad runs once per add-in, whichever ribbon first brings
    // its XML.
    std::map<QString, std::shared_ptr<IRibbonUI>> ribbonUis;   // ProgID -> the onLoad object
    bool started = false;

    // Takes the major number from Version, e.g. "16.0.1" gives 16. If reading it fails, 12 is
    // assumed, which passes the checks in customUi and showRibbon.
    int version() const
    {
        try {
            return app->Version().section(QLatin1Char('.'), 0, 0).toInt();
        } catch (const vb::Error&) {
            return 12;
        }
    }
    // The first registration whose ProgID matches ignoring case; null when none does.
    Addin* find(const QString& progId)
    {
        for (auto& a : addins)
            if (a.progId.compare(progId, Qt::CaseInsensitive) == 0)
                return &a;
        return nullptr;
    }
    static vb::Variant call(const vb::ObjectPtr& addin, const QString& name, const std::vector<vb::Variant>& args)
    {
        return addin->invoke(name, vb::CallType::Method, args);
    }
};

AddinHost::AddinHost(outlook::ApplicationPtr app) : d(std::make_unique<Impl>()) { d->app = std::move(app); }

// shutdown's own errors are swallowed here so that destruction cannot throw.
AddinHost::~AddinHost()
{
    try {
        shutdown();
    } catch (...) {
    }
}

const outlook::ApplicationPtr& AddinHost::application() const { return d->app; }
const std::vector<AddinHost::Addin>& AddinHost::addins() const { return d->addins; }

// Runs once: started is set before anything else and is never reset, so calling startup again,
// even after shutdown, does nothing.
void AddinHost::startup()
{
    if (d->started)
        return;
    d->started = true;
    for (const win::AddinRegistration& reg : win::outlookAddins()) {
        Addin a;
        a.progId = reg.progId;
        a.friendlyName = reg.friendlyName;
        // A registration whose LoadBehavior is not 3 is listed with a reason but never created, so
        // addins() still shows every registration in order.
        if (reg.loadBehavior != 3) {
            a.error = QStringLiteral("Not loaded at start-up (LoadBehavior %1).").arg(reg.loadBehavior);
            d->addins.push_back(a);
            continue;
        }
        try {
            a.object = com::CreateObject(reg.progId);
            // The created object must itself implement IDTExtensibility2, or it is treated as a
            // failed load. OnConnection receives the same object as addInInst.
            auto* ext = dynamic_cast<IDTExtensibility2*>(a.object.get());
            if (!ext)
                vb::raiseError(vb::err::NoSuchMember, QStringLiteral("The add-in does not offer the connection interface."));
            std::vector<vb::Variant> custom;
            ext->OnConnection(d->app, ext_cm_Startup, a.object, custom);
            a.connected = true;
        } catch (const vb::Error& e) {
            // A failure to create or connect is kept as "description (number)", and the object is
            // released, leaving the entry unconnected.
            a.error = QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
            a.object.reset();
        }
        d->addins.push_back(a);
    }
    // OnStartupComplete goes out only after every add-in has connected. A failure here is
    // recorded, but the add-in stays connected.
    for (Addin& a : d->addins) {
        if (!a.connected)
            continue;
        try {
            std::vector<vb::Variant> custom;
            dynamic_cast<IDTExtensibility2*>(a.object.get())->OnStartupComplete(custom);
        } catch (const vb::Error& e) {
            a.error = QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
        }
    }
}

// For each connected add-in, OnBeginShutdown errors are ignored and OnDisconnection errors are
// recorded. Either way it ends up unconnected. Ribbon objects and every add-in object are then
// released.
void AddinHost::shutdown()
{
    for (Addin& a : d->addins) {
        if (!a.connected)
            continue;
        auto* ext = dynamic_cast<IDTExtensibility2*>(a.object.get());
        std::vector<vb::Variant> custom;
        try {
            ext->OnBeginShutdown(custom);
        } catch (const vb::Error&) {
        }
        try {
            ext->OnDisconnection(ext_dm_HostShutdown, custom);
        } catch (const vb::Error& e) {
            a.error = QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
        }
        a.connected = false;
    }
    d->ribbonUis.clear();
    for (Addin& a : d->addins)
        a.object.reset();
}

QString AddinHost::customUi(const QString& progId, const QString& ribbonId)
{
    // Below version 12 no XML is served, and nothing is cached or counted.
    if (d->version() < 12)
        return {};
    const auto key = std::make_pair(progId.toLower(), ribbonId);
    auto it = d->uiCache.find(key);
    if (it != d->uiCache.end())
        return it->second;
    // An unknown or unconnected ProgID, or an object without ribbon extensibility, caches an empty
    // answer. GetCustomUI errors are recorded and also cache empty.
    Addin* a = d->find(progId);
    QString xml;
    if (a && a->connected) {
        if (auto* rx = dynamic_cast<IRibbonExtensibility*>(a->object.get())) {
            ++d->calls[ribbonId];
            try {
                xml = rx->GetCustomUI(ribbonId);
            } catch (const vb::Error& e) {
                a->error = QStringLiteral("%1 (%2)").arg(e.description()).arg(e.number());
            }
        }
    }
    d->uiCache[key] = xml;
    if (!xml.trimmed().isEmpty()) {
        try {
            CustomUiDef ui = parseCustomUi(xml);
            // a is non-null here because only a found add-in can produce XML. The ribbon object is
            // stored before onLoad runs, so a nested call cannot fire onLoad twice. onLoad's
            // errors are ignored.
            if (!ui.onLoad.isEmpty() && !d->ribbonUis.count(a->progId.toLower())) {
                auto ribbon = std::make_shared<IRibbonUI>();
                d->ribbonUis[a->progId.toLower()] = ribbon;
                try {
                    Impl::call(a->object, ui.onLoad, {vb::Variant(ribbon)});
                } catch (const vb::Error&) {
                }
            }
            d->parsed[key] = std::move(ui);
        } catch (const vb::Error& e) {
            // A parse error leaves the key out of parsed, so showRibbon and findControl skip this
            // add-in. uiCache still returns the XML text.
            a->error = e.description();  // a ribbon that cannot be read is not shown
        }
    }
    return xml;
}

// Counts GetCustomUI calls for a ribbon ID across all add-ins; 0 when never asked.
int AddinHost::customUiCalls(const QString& ribbonId) const
{
    auto it = d->calls.find(ribbonId);
    return it == d->calls.end() ? 0 : it->second;
}

// Flattens every connected add-in's tabs, groups and controls, in load order and then document
// order, fetching the XML on first use. Every get-callback is asked again on each call.
std::vector<RibbonShownControl> AddinHost::showRibbon(const QString& ribbonId, const vb::ObjectPtr& window)
{
    std::vector<RibbonShownControl> out;
    if (d->version() < 12 || ribbonId.isEmpty())
        return out;
    for (Addin& a : d->addins) {
        if (!a.connected)
            continue;
        customUi(a.progId, ribbonId);
        auto pit = d->parsed.find({a.progId.toLower(), ribbonId});
        if (pit == d->parsed.end())
            continue;
        const CustomUiDef& ui = pit->second;
        for (const auto& tab : ui.tabs)
            for (const auto& group : tab.groups)
                for (const auto& c : group.controls) {
                    // Controls without an id, such as built-ins named only by idMso, are left out.
                    if (c.id.isEmpty())
                        continue;
                    RibbonShownControl s;
                    s.addinProgId = a.progId;
                    s.group = group.label;
                    s.kind = c.kind;
                    s.id = c.id;
                    s.large = c.size.compare(QLatin1String("large"), Qt::CaseInsensitive) == 0;
                    s.imageMso = c.imageMso;
                    auto ctrl = std::make_shared<IRibbonControl>(c.id, c.tag, window);
                    // All callbacks of one control get the same control object. A missing callback
                    // name or a failing callback yields an empty value.
                    auto ask = [&](const QString& name) -> vb::Variant {
                        if (name.isEmpty())
                            return {};
                        try {
                            return Impl::call(a.object, name, {vb::Variant(ctrl)});
                        } catch (const vb::Error&) {
                            return {};  // a failing callback leaves the default
                        }
                    };
                    const vb::Variant label = ask(c.getLabel);
                    // A callback's answer replaces the static label only when it is non-empty; the
                    // same holds for the screentip.
                    s.label = c.getLabel.isEmpty() || label.isEmpty() ? c.label : label.toString();
                    const vb::Variant tip = ask(c.getScreentip);
                    s.screentip = c.getScreentip.isEmpty() || tip.isEmpty() ? c.screentip : tip.toString();
                    if (!c.getPressed.isEmpty()) {
                        const vb::Variant p = ask(c.getPressed);
                        try {
                            // An empty answer leaves pressed false, and an answer that does not
                            // convert to Boolean keeps the default.
                            s.pressed = !p.isEmpty() && p.toBoolean();
                        } catch (const vb::Error&) {
                        }
                    }
                    if (!c.getEnabled.isEmpty()) {
                        const vb::Variant e = ask(c.getEnabled);
                        s.enabled = e.isEmpty() || e.toBoolean();
                    }
                    if (!c.getVisible.isEmpty()) {
                        const vb::Variant v = ask(c.getVisible);
                        s.visible = v.isEmpty() || v.toBoolean();
                    }
                    // getImage takes precedence. Otherwise the image attribute is passed to the
                    // customUI's loadImage callback. Only a Picture object yields an image.
                    vb::Variant pic;
                    if (!c.getImage.isEmpty())
                        pic = ask(c.getImage);
                    else if (!c.image.isEmpty() && !ui.loadImage.isEmpty()) {
                        try {
                            pic = Impl::call(a.object, ui.loadImage, {vb::Variant(c.image)});
                        } catch (const vb::Error&) {
                        }
                    }
                    if (pic.isObject())
                        if (auto picture = std::dynamic_pointer_cast<Picture>(pic.toObject()))
                            s.image = picture->image();
                    out.push_back(s);
                }
    }
    return out;
}

namespace {
struct Found {
    vb::ObjectPtr addin;
    RibbonControlDef control;
};
}  // namespace

// Finds the first connected add-in, in load order, with a control of exactly that id, calling
// customUi first so the XML is fetched. When none has it, InvalidArgument is raised.
static Found findControl(AddinHost& host, std::map<std::pair<QString, QString>, CustomUiDef>& parsed,
                         const std::vector<AddinHost::Addin>& addins, const QString& ribbonId, const QString& controlId)
{
    for (const auto& a : addins) {
        if (!a.connected)
            continue;
        host.customUi(a.progId, ribbonId);
        auto it = parsed.find({a.progId.toLower(), ribbonId});
        if (it == parsed.end())
            continue;
        for (const auto& tab : it->second.tabs)
            for (const auto& group : tab.groups)
                for (const auto& c : group.controls)
                    if (c.id == controlId)
                        return {a.object, c};
    }
    vb::raiseError(vb::err::InvalidArgument,
                   QStringLiteral("The ribbon %1 has no control \"%2\".").arg(ribbonId, controlId));
}

void AddinHost::pressButton(const QString& ribbonId, const QString& controlId, const vb::ObjectPtr& window)
{
    Found f = findControl(*this, d->parsed, d->addins, ribbonId, controlId);
    // Example: getPressed answers True, so onAction(control, False) goes out through setCheckBox.
    // If getPressed is missing or fails, the box counts as unpressed and True is sent.
    if (f.control.kind == QLatin1String("checkBox") || f.control.kind == QLatin1String("toggleButton")) {
        // A press flips the box: ask its state and hand over the new one.
        bool pressed = false;
        if (!f.control.getPressed.isEmpty()) {
            try {
                pressed = Impl::call(f.addin, f.control.getPressed,
                                     {vb::Variant(std::make_shared<IRibbonControl>(f.control.id, f.control.tag, window))})
                              .toBoolean();
            } catch (const vb::Error&) {
            }
        }
        setCheckBox(ribbonId, controlId, !pressed, window);
        return;
    }
    // A button without onAction does nothing. Its callback gets only the control, and its errors
    // are swallowed.
    if (f.control.onAction.isEmpty())
        return;
    try {
        Impl::call(f.addin, f.control.onAction,
                   {vb::Variant(std::make_shared<IRibbonControl>(f.control.id, f.control.tag, window))});
    } catch (const vb::Error&) {
        // the client swallows an add-in's failing callback
    }
}

// Looks the control up again and calls onAction(control, pressed) without checking its kind.
// Nothing happens when no onAction is named.
void AddinHost::setCheckBox(const QString& ribbonId, const QString& controlId, bool pressed, const vb::ObjectPtr& window)
{
    Found f = findControl(*this, d->parsed, d->addins, ribbonId, controlId);
    if (f.control.onAction.isEmpty())
        return;
    try {
        Impl::call(f.addin, f.control.onAction,
                   {vb::Variant(std::make_shared<IRibbonControl>(f.control.id, f.control.tag, window)), vb::Variant(pressed)});
    } catch (const vb::Error&) {
    }
}

}  // namespace office
