<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>Color Spot</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI Defect</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Temperature</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Min Area</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>Max Area</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>Min Gray</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>Max Gray</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Alarm Area</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Filter Size</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>Detection %1</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Product Detection</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Mold Detection</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>Sync the parameters of %1 to %2?</translation>
    </message>
</context>
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>please wait...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>cancel</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>是</source>
        <translation>YES</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>No files selected for export,
please select again</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
</TS>
