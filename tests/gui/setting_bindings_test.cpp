// The plain settings of the main window, each named by its place in
// Config.xml: its control shows that setting, filling writes nothing, an edit
// (typed, set, or chosen with the field's button) changes that setting and
// nothing else in the document, and filling again shows what was written. A
// binding row that reads or writes another setting fails here.

#include "configurator/QtText.h"
#include "configurator/widgets/ButtonEdit.h"
#include "tests/gui/ConfigWindowFixture.h"
#include "tests/gui/ProfileCases.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {
namespace {

// How a control shows and edits its setting.
enum class Kind {
    Text,   // a line edit
    Field,  // a field with a chooser button: typed, then chosen
    Flag,   // a check box: "yes" or "no"
    Number, // a spin box
    Choice, // a combo box: the entry's position
};

struct Row {
    const char* control;
    Kind kind;
    // Below the subject's element: "A/B" is an element's text, "A/@b" an
    // attribute.
    const char* setting;
    // In Config.xml when the window opens; what the edit types or sets; what
    // the chooser answers.
    std::string stored;
    std::string edited;
    std::string chosen = {};
};

// The element at `path` below `node`, made when missing.
pugi::xml_node ElementAt(pugi::xml_node node, std::string_view path) {
    while (!path.empty()) {
        const auto at = path.find('/');
        const std::string name(path.substr(0, at));
        path = at == std::string_view::npos ? std::string_view() : path.substr(at + 1);
        pugi::xml_node child = node.child(name.c_str());
        node = child ? child : node.append_child(name.c_str());
    }
    return node;
}

// Sets the setting at `path` below `node` ("A/B" an element's text, "A/@b"
// an attribute), made when missing.
void Write(pugi::xml_node node, std::string_view path, const std::string& value) {
    const auto at = path.find('@');
    if (at == std::string_view::npos) {
        ElementAt(node, path).text().set(value.c_str());
        return;
    }
    pugi::xml_node element = ElementAt(node, at == 0 ? std::string_view() : path.substr(0, at - 1));
    const std::string name(path.substr(at + 1));
    pugi::xml_attribute attribute = element.attribute(name.c_str());
    if (!attribute)
        attribute = element.append_attribute(name.c_str());
    attribute.set_value(value.c_str());
}

std::string Xml(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

class PlainSettings : public ConfigWindowFixture {
protected:
    using SubjectOf = std::function<pugi::xml_node(pugi::xml_node root)>;

    // Opens the window on Config.xml with the rows' stored values in the
    // subject; `show` shows the subject (again).
    void Check(const std::vector<Row>& rows, const SubjectOf& subjectOf,
               const std::function<void()>& show) {
        pugi::xml_document written;
        ASSERT_TRUE(written.load_file(ConfigFile().c_str()));
        // What each setting holds; the controls show it.
        std::vector<std::string> values;
        for (const Row& row : rows) {
            Write(subjectOf(written.document_element()), row.setting, row.stored);
            values.push_back(row.stored);
        }
        ASSERT_TRUE(written.save_file(ConfigFile().c_str(), "  "));
        ASSERT_TRUE(OpenWindow());
        show();
        WaitForJobs();
        ExpectShown(rows, values);
        EXPECT_EQ(Document(), Xml(written.document_element())) << "filling writes nothing";

        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (const auto& [act, value] : Edits(rows[i])) {
                pugi::xml_document expected;
                expected.append_copy(Window().Config()->Node());
                Write(subjectOf(expected.document_element()), rows[i].setting, value);
                values[i] = value;

                act();
                show();
                WaitForJobs();
                EXPECT_EQ(Document(), Xml(expected.document_element()))
                    << rows[i].control << " writes " << rows[i].setting << " only";
                ExpectShown(rows, values);
            }
        }
    }

private:
    struct Edit {
        std::function<void()> act;
        // The setting's value afterwards.
        std::string value;
    };

    std::vector<Edit> Edits(const Row& row) {
        switch (row.kind) {
        case Kind::Text:
            return {{[this, &row] { Line(row)->setText(Q(row.edited)); }, row.edited}};
        case Kind::Field:
            return {{[this, &row] { Line(row)->setText(Q(row.edited)); }, row.edited},
                    {[this, &row] { Choose(row); }, row.chosen}};
        case Kind::Flag:
            return {{[this, &row] { Find<QCheckBox>(row.control)->click(); }, row.edited}};
        case Kind::Number:
            return {{[this, &row] { Find<QSpinBox>(row.control)->setValue(std::stoi(row.edited)); },
                     row.edited}};
        case Kind::Choice:
            return {{[this, &row] {
                         Find<QComboBox>(row.control)->setCurrentIndex(std::stoi(row.edited));
                     },
                     row.edited}};
        }
        return {};
    }

    // What the control shows, as the setting stores it.
    std::string Shown(const Row& row) {
        switch (row.kind) {
        case Kind::Text:
        case Kind::Field:
            return Line(row)->text().toStdString();
        case Kind::Flag:
            return Find<QCheckBox>(row.control)->isChecked() ? "yes" : "no";
        case Kind::Number:
            return std::to_string(Find<QSpinBox>(row.control)->value());
        case Kind::Choice:
            return std::to_string(Find<QComboBox>(row.control)->currentIndex());
        }
        return {};
    }

    void ExpectShown(const std::vector<Row>& rows, const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(Shown(rows[i]), rows[i].kind == Kind::Flag ? Flag(values[i]) : values[i])
                << rows[i].control << " shows " << rows[i].setting;
    }

    QLineEdit* Line(const Row& row) {
        if (row.kind == Kind::Text)
            return Find<QLineEdit>(row.control);
        return Find<ButtonEdit>(row.control)->Edit();
    }

    // Clicks the field's button; every chooser answers `row.chosen`.
    void Choose(const Row& row) {
        const QString answer = Q(row.chosen);
        nextFolder_ = nextFile_ = nextDavidFolder_ = answer;
        Find<ButtonEdit>(row.control)->Button()->click();
        nextFolder_ = nextFile_ = nextDavidFolder_ = std::nullopt;
    }

    std::string Document() { return Xml(Window().Config()->Node()); }

    static std::string Flag(const std::string& value) {
        return Q(value).compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ? "yes" : "no";
    }
};

TEST_F(PlainSettings, GlobalSettings) {
    // The password, stored encrypted, has its own test (main_config_test.cpp).
    // The address refuses at once: the login test that every filling starts
    // fails quickly.
    const std::vector<Row> rows = {
        {"cxBarEI_User", Kind::Text, "ELO/IX/User", "Anna", "Berta"},
        {"cxBarEI_WSDL", Kind::Text, "ELO/IX/WSDL", "http://127.0.0.1:1/alt/",
         "http://127.0.0.1:1/neu/"},
        {"dxBarSE_ServiceInterval", Kind::Number, "Service/IntervalMin", "7", "8"},
        {"cxBarEI_TempFiles", Kind::Field, "TempFileFolder", "temp-alt", "getippt", "temp"},
        {"cxBarEI_LogFile", Kind::Field, "Log/Folder", "log-alt", "log-neu", "log"},
        {"cxBarEI_LogLevel", Kind::Choice, "Log/Level", "1", "2"},
        {"cxBarEI_DavidRoot", Kind::Field, "David/Root", "david-alt", "david-neu", "store"},
        {"cxBarEI_CAFile", Kind::Field, "ELO/IX/CAFile", "ca-alt.pem", "ca-neu.pem",
         "ca-gewählt.pem"},
        {"cxBarEI_AcceptInvalid", Kind::Flag, "ELO/IX/AcceptInvalidCertificates", "YES", "no"},
        {"dxBarSE_ConnectTimeout", Kind::Number, "ELO/IX/ConnectTimeoutSec", "11", "12"},
        {"dxBarSE_Timeout", Kind::Number, "ELO/IX/TimeoutSec", "13", "14"},
        {"dxBarSE_Connections", Kind::Number, "ELO/IX/Connections", "3", "5"},
    };
    WriteConfig();
    Check(
        rows, [](pugi::xml_node root) { return root.child("Global"); },
        [this] { Window().LoadSettings(); });
}

TEST_F(PlainSettings, SettingsOfTheSelectedProfile) {
    // A flag in capitals shows a filling that writes. Every flag changes with
    // its edit, so one that shows another's setting differs before or after.
    const std::vector<Row> rows = {
        {"cxBarEI_Aktiv", Kind::Flag, "@active", "YES", "no"},
        {"cxBE_Source", Kind::Field, "Tobit/Source", "Quelle-alt", "Quelle-neu",
         "Eingang/Rechnungen"},
        {"cxBE_Processed", Kind::Field, "Tobit/Processed", "Erledigt-alt", "Erledigt-neu",
         "Erledigt"},
        {"cxBE_Error", Kind::Field, "Tobit/Error", "Fehler-alt", "Fehler-neu", "Fehler"},
        {"cxCB_Delete", Kind::Flag, "Tobit/@Delete", "no", "yes"},
        {"cxPE_Filter_edit", Kind::Text, "Tobit/Filter", "alt", "neu"},
        {"cxCB_Kommentar", Kind::Flag, "ELO/Mask/@commentAsStickyNote", "Yes", "no"},
        {"cxCB_Zusatztext", Kind::Flag, "ELO/Mask/@BodyTextAsAdditionaltext", "nein", "yes"},
        {"cxTE_ASURL", Kind::Text, "ELO/ASURL", "http://as-alt", "http://as-neu"},
        {"cxTE_ASName", Kind::Text, "ELO/ASScript", "Skript-alt", "Skript-neu"},
    };
    // The other profile shows that an edit goes into the selected one only.
    WriteConfig({Named("Andere"), Named("Dieses")});
    Check(
        rows,
        [](pugi::xml_node root) {
            return root.child("profiles").find_child_by_attribute("profile", "name", "Dieses");
        },
        [this] { Window().FillProfileList(QStringLiteral("Dieses")); });
}

} // namespace
} // namespace qv::test
