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
</TS>
