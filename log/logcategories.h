// The log's categories, one per layer. Information and above are on by default;
// "--verbose" or QT_LOGGING_RULES (e.g. "quillbox.link.debug=true") turn on debug.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProgram)     // quillbox.program: start and end
Q_DECLARE_LOGGING_CATEGORY(lcLink)        // quillbox.link: requests, counters
Q_DECLARE_LOGGING_CATEGORY(lcAllocation)  // quillbox.allocation: the controller's variable table
Q_DECLARE_LOGGING_CATEGORY(lcConnection)  // quillbox.connection: stages, failures, reconnections
Q_DECLARE_LOGGING_CATEGORY(lcSettings)    // quillbox.settings: values read, options changed
Q_DECLARE_LOGGING_CATEGORY(lcInstance)    // quillbox.instance: single instance
Q_DECLARE_LOGGING_CATEGORY(lcWindow)      // quillbox.window: window, tray, options dialog
