// Peripherals tab: the universal output, the two current outputs and the
// resistance thermometer input. Everything happens on button presses; the
// line work runs on the tab's job thread.
#pragma once

#include <QSize>
#include <QWidget>
#include <memory>

#include "engine/form.h"
#include "engine/job_runner.h"

class QGroupBox;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

class Tab1 : public QWidget {
    Q_OBJECT
public:
    explicit Tab1(QWidget *parent = nullptr);
    ~Tab1() override;

    // Universal output.
    void create_base_cont1();
    void change_type_exit();
    void click_read_exit();
    void click_write_exit();
    void entry_entry_ki_un_exit();
    void entry_impuls_exit();
    // Current outputs: the buttons act on the output of the selected sub-tab.
    void create_base_cont2();
    void select_tab_exit(int index);
    void create_exit_param(int index);
    void click_read_current1();
    void click_write_current1();
    // Resistance thermometer.
    void create_base_cont4();
    void select_tab_temp(int index);
    void create_temp_param(int index);
    void click_read_temp_data();
    void click_read_temp_settings();
    void click_write_settings();
    void click_read_temp_point();
    void click_write_point();

    QGroupBox *exit_frame = nullptr;  // "Универс. вых. №0", rebuilt by type
    QTabWidget *current_notebook = nullptr;
    QTabWidget *temp_notebook = nullptr;

    Form &exit_form() { return *exit_form_; }
    Form &current_form() { return *current_form_; }
    Form &temp_form() { return *temp_form_; }

private:
    std::unique_ptr<Form> exit_form_, current_form_, temp_form_;

public:
    // The type value; the main window makes change_type_exit its observer.
    FieldValue &textvariable_type_reg;

private:
    void show_exit_type(const QString &type);

    QVBoxLayout *exit_column_ = nullptr;
    QVBoxLayout *side_column_ = nullptr;
    QSize exit_size_{0, 0};
    QWidget *exit_buttons_ = nullptr;
    QWidget *current_page_ = nullptr;
    QWidget *temp_page_ = nullptr;
    // Last: its jobs end before the forms they report to go.
    JobRunner jobs_;
};
