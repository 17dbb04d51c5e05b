// The numbers that tie the resource script to the window's code.
#pragma once

#define IDI_APPLICATION_ICON 1
#define IDD_FORM1 100
#define IDA_WINDOW_KEYS 101

// The window's commands, from its keys and its menus.
#define ID_UNDO 200
#define ID_REDO 201
#define ID_CUT 202
#define ID_COPY 203
#define ID_PASTE 204
#define ID_DELETE 205
#define ID_SELECT_ALL 206
#define ID_STEP_UP 207
#define ID_STEP_DOWN 208

// The controls, named as on the Linux window; none is IDOK or IDCANCEL, so
// that Enter and Escape press nothing of the window's.
#define IDC_GROUPBOX1 1001
#define IDC_LISTBOX1 1002
#define IDC_GROUPBOX2 1003
#define IDC_LABEL1 1004
#define IDC_COMBOBOX1 1005
#define IDC_LABEL2 1006
#define IDC_SPINEDIT1 1007
#define IDC_UPDOWN1 1008
#define IDC_LABEL3 1009
#define IDC_SPINEDIT2 1010
#define IDC_UPDOWN2 1011
#define IDC_LABEL4 1012
#define IDC_SPINEDIT3 1013
#define IDC_UPDOWN3 1014
#define IDC_LABEL5 1015
#define IDC_SPINEDIT4 1016
#define IDC_UPDOWN4 1017
#define IDC_LABEL6 1018
#define IDC_SPINEDIT5 1019
#define IDC_UPDOWN5 1020
#define IDC_LABEL10 1021
#define IDC_SPINEDIT6 1022
#define IDC_UPDOWN6 1023
#define IDC_LABEL11 1024
#define IDC_SPINEDIT7 1025
#define IDC_UPDOWN7 1026
#define IDC_LABEL12 1027
#define IDC_COMBOBOX2 1028
#define IDC_LABEL13 1029
#define IDC_COMBOBOX3 1030
#define IDC_BUTTON1 1031
#define IDC_LABEL15 1032
#define IDC_EDIT1 1033
#define IDC_MEMO1 1034
#define IDC_MEMO2 1035
#define IDC_BEVEL2 1036
#define IDC_BEVEL3 1037
#define IDC_BEVEL4 1038
#define IDC_BEVEL5 1039
#define IDC_BEVEL6 1040
#define IDC_BEVEL1 1041
#define IDC_GROUPBOX3 1042
#define IDC_BUTTON4 1043
#define IDC_BEVEL10 1044
#define IDC_BUTTON6 1045
#define IDC_BUTTON5 1046
#define IDC_BEVEL9 1047
#define IDC_BUTTON3 1048
#define IDC_BUTTON7 1049
#define IDC_BEVEL8 1050
#define IDC_BUTTON2 1051
#define IDC_BUTTON8 1052
#define IDC_BEVEL7 1053
#define IDC_BUTTON9 1054
#define IDC_MEMO1_NAME 1055
#define IDC_MEMO2_NAME 1056
// The first and the last of the controls' numbers.
#define IDC_FIRST IDC_GROUPBOX1
#define IDC_LAST IDC_MEMO2_NAME
