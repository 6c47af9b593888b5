uniform sampler2D texA;
uniform vec3 wr;
uniform vec3 wg;
uniform vec3 wb;

void main()
{
    vec4 c = texture2D(texA, gl_TexCoord[0].st);
    gl_FragColor = toTarget(vec4(dot(wr, c.rgb), dot(wg, c.rgb), dot(wb, c.rgb), c.a));
}
