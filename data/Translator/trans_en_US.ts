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
</context>
</TS>
