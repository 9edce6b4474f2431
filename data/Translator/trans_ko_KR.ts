<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR" sourcelanguage="zh_CN">
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>색상 반점</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>AI 결함</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>온도 검출</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>최소 면적</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>최대 면적</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>최소 계조</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>최대 계조</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>감도</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>경보 면적</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>필터 크기</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>%1차 검사</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>제품 검사</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>금형 검사</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>%1 파라미터를 %2(으)로 동기화하시겠습니까?</translation>
    </message>
</context>
</TS>
